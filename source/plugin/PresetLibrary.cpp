#include "PresetLibrary.h"
#include "AtomicWrite.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vemra
{
namespace
{
    // Short enough for every file system with room to spare for the temporary's additions.
    constexpr int maxNameCharacters = 80;
    constexpr std::size_t maxNameBytes = 160;

    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

    bool isPresetFile (const juce::File& file)
    {
        return file.getFileName().endsWithIgnoreCase (presetExtension) && ! file.getFileName().startsWithChar ('.');
    }

    void addPresets (const juce::File& folder, const juce::String& category, std::vector<PresetEntry>& entries)
    {
        // One pass over the folder finds the presets and clears what crashed writes left.
        for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto& file = item.getFile();
            if (isPresetFile (file))
                entries.push_back ({ file.getFileNameWithoutExtension(), category, file });
            else
                removeIfStaleTemporary (file);
        }
    }

    // The file a preset of this name and category has, and whether an existing one differs
    // from it only in case.
    juce::File fileFor (const juce::File& folder, const juce::String& name)
    {
        return folder.getChildFile (name + presetExtension);
    }

    juce::File caseTwin (const juce::File& folder, const juce::String& fileName, int what)
    {
        for (const auto& existing : folder.findChildFiles (what, false, "*"))
            if (existing.getFileName().equalsIgnoreCase (fileName) && existing.getFileName() != fileName)
                return existing;
        return {};
    }
}

PresetLibrary::PresetLibrary (juce::File folder) : root (std::move (folder)), listsShipped (root == defaultFolder()) {}

juce::File PresetLibrary::defaultFolder()
{
    // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
    juce::String data = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (! juce::File::isAbsolutePath (data))
        data = juce::SystemStats::getEnvironmentVariable ("HOME", juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName())
               + "/.local/share";
    return juce::File (data).getChildFile ("vemra-duru").getChildFile ("presets");
}

std::vector<juce::File> PresetLibrary::shippedFolders()
{
    std::vector<juce::File> folders;
    const auto home = defaultFolder().getParentDirectory().getParentDirectory();   // the user's data folder
    juce::StringArray dirs { home.getFullPathName() };
    auto system = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", {});
    if (system.isEmpty())
        system = "/usr/local/share:/usr/share";
    dirs.addTokens (system, ":", {});
    for (const auto& dir : dirs)
        if (juce::File::isAbsolutePath (dir))
            folders.push_back (juce::File (dir).getChildFile ("vemra-duru").getChildFile ("sounds"));
    return folders;
}

namespace
{
    // The read-only sounds: nothing is cleaned up in folders that are not the user's.
    void addShipped (std::vector<PresetEntry>& entries)
    {
        std::vector<PresetEntry> shipped;
        const auto add = [&shipped] (const juce::File& folder, const juce::String& category)
        {
            for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*" + juce::String (presetExtension), juce::File::findFiles))
            {
                const PresetEntry entry { item.getFile().getFileNameWithoutExtension(), category, item.getFile(), true };
                const bool hidden = std::any_of (shipped.begin(), shipped.end(), [&entry] (const PresetEntry& e)
                                                 { return e.name == entry.name && e.category == entry.category; });
                if (isPresetFile (entry.file) && ! hidden)
                    shipped.push_back (entry);
            }
        };
        for (const auto& folder : PresetLibrary::shippedFolders())
        {
            if (! folder.isDirectory())
                continue;
            add (folder, {});
            for (const auto& sub : folder.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*"))
                add (sub, sub.getFileName());
        }
        std::sort (shipped.begin(), shipped.end(), [] (const PresetEntry& a, const PresetEntry& b)
        {
            if (const int c = a.category.compareNatural (b.category, false); c != 0)
                return c < 0;
            return a.name.compareNatural (b.name, false) < 0;
        });
        entries.insert (entries.end(), shipped.begin(), shipped.end());
    }
}

std::vector<PresetEntry> PresetLibrary::scan (juce::String* problem) const
{
    std::vector<PresetEntry> entries = scanUsers (problem);
    if (listsShipped)
        addShipped (entries);
    return entries;
}

std::vector<PresetEntry> PresetLibrary::scanUsers (juce::String* problem) const
{
    std::vector<PresetEntry> entries;
    if (! root.exists())
        return entries;
    if (! root.isDirectory() || ::access (root.getFullPathName().toRawUTF8(), R_OK | X_OK) != 0)
    {
        if (problem != nullptr)
            *problem = "the presets folder " + root.getFullPathName()
                       + (root.isDirectory() ? " cannot be read" : " is a file, not a folder");
        return entries;
    }

    addPresets (root, {}, entries);
    for (const auto& sub : root.findChildFiles (juce::File::findDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        addPresets (sub, sub.getFileName(), entries);

    std::sort (entries.begin(), entries.end(), [] (const PresetEntry& a, const PresetEntry& b)
    {
        if (a.category.isEmpty() != b.category.isEmpty())
            return a.category.isEmpty();
        if (const int c = a.category.compareNatural (b.category, false); c != 0)
            return c < 0;
        if (const int n = a.name.compareNatural (b.name, false); n != 0)
            return n < 0;
        return a.name < b.name;
    });
    return entries;
}

juce::String PresetLibrary::checkName (const juce::String& name, const juce::String& what)
{
    if (name.isEmpty())
        return "the " + what + " is empty";
    if (name.length() > maxNameCharacters || std::strlen (name.toRawUTF8()) > maxNameBytes)
        return "the " + what + " is longer than " + juce::String (maxNameCharacters) + " characters";
    if (name.containsAnyOf ("/\\"))
        return "the " + what + " " + quoted (name) + " contains a slash, which is not allowed in a file name";
    if (name.startsWithChar ('.'))
        return "the " + what + " " + quoted (name) + " starts with a dot, which would hide its file";
    for (const auto c : name)
        if (c < 0x20 || c == 0x7f)
            return "the " + what + " contains a control character";
    if (name != name.trim())
        return "the " + what + " " + quoted (name) + " starts or ends with a blank";
    return {};
}

PresetLibrary::Outcome PresetLibrary::save (PresetSound sound, bool overwrite) const
{
    Outcome outcome;
    sound.name = sound.name.trim();
    sound.category = sound.category.trim();
    if (auto error = checkName (sound.name); error.isNotEmpty())
        return { Status::refused, "Not saved: " + error + ".", {} };
    if (sound.category.isNotEmpty())
        if (auto error = checkName (sound.category, "category"); error.isNotEmpty())
            return { Status::refused, "Not saved: " + error + ".", {} };

    if (root.existsAsFile())
        return { Status::failed, "Not saved: the presets folder " + root.getFullPathName() + " is a file, not a folder.", {} };

    auto folder = root;
    if (sound.category.isNotEmpty())
    {
        if (root.isDirectory())
            if (auto twin = caseTwin (root, sound.category, juce::File::findDirectories); twin != juce::File())
                return { Status::refused, "Not saved: the category " + quoted (sound.category) + " differs only in case from "
                                              + quoted (twin.getFileName()) + "; use that one.", {} };
        folder = root.getChildFile (sound.category);
    }

    if (! folder.isDirectory())
    {
        if (folder.exists())
            return { Status::failed, "Not saved: " + folder.getFullPathName() + " is a file, not a folder.", {} };
        if (auto result = folder.createDirectory(); result.failed())
            return { Status::failed, "Not saved: cannot make the presets folder " + folder.getFullPathName() + ": "
                                         + result.getErrorMessage(), {} };
    }

    const auto target = fileFor (folder, sound.name);
    if (auto twin = caseTwin (folder, target.getFileName(), juce::File::findFiles); twin != juce::File())
        return { Status::refused, "Not saved: a preset " + quoted (twin.getFileNameWithoutExtension())
                                      + " exists, and names may not differ only in case.", {} };
    if (target.exists() && ! overwrite)
        return { Status::exists, "A preset " + quoted (sound.name) + " exists already.", { sound.name, sound.category, target } };
    if (target.isDirectory())
        return { Status::failed, "Not saved: " + target.getFullPathName() + " is a folder.", {} };

    if (auto error = writeFileAtomically (target, writePresetText (sound)); error.isNotEmpty())
        return { Status::failed, "Not saved: " + error + ".", {} };
    return { Status::done, {}, { sound.name, sound.category, target } };
}

PresetLibrary::Outcome PresetLibrary::remove (const PresetEntry& entry) const
{
    // Only a preset file inside the folder is ever deleted.
    if (! entry.file.isAChildOf (root) || ! isPresetFile (entry.file))
        return { Status::refused, "Not deleted: " + entry.file.getFullPathName() + " is not a preset of the library.", {} };
    if (! entry.file.deleteFile())
        return { Status::failed, "Not deleted: cannot remove " + entry.file.getFullPathName() + ".", {} };
    return { Status::done, {}, entry };
}

PresetLibrary::Outcome PresetLibrary::rename (const PresetEntry& entry, const juce::String& newName) const
{
    if (entry.shipped)
        return { Status::refused, "Not renamed: " + quoted (entry.name) + " came with the instrument and cannot be changed.", {} };
    auto read = load (entry);
    if (! read.ok)
        return { Status::failed, "Not renamed: " + read.error + ".", {} };

    read.sound.name = newName;
    read.sound.category = entry.category;
    // A change of case only is the same preset under its new spelling.
    const bool caseOnly = newName.trim().equalsIgnoreCase (entry.name);
    if (caseOnly && newName.trim() == entry.name)
        return { Status::done, {}, entry };
    if (caseOnly)
    {
        if (auto error = checkName (newName.trim()); error.isNotEmpty())
            return { Status::refused, "Not renamed: " + error + ".", {} };
        const auto target = fileFor (entry.file.getParentDirectory(), newName.trim());
        if (! entry.file.moveFileTo (target))
            return { Status::failed, "Not renamed: cannot rename " + entry.file.getFullPathName() + ".", {} };
        read.sound.name = newName.trim();
        if (auto error = writeFileAtomically (target, writePresetText (read.sound)); error.isNotEmpty())
            return { Status::failed, "Renamed, but the name inside the file is the old one: " + error + ".", {} };
        return { Status::done, {}, { read.sound.name, entry.category, target } };
    }

    auto saved = save (read.sound, false);
    if (saved.status == Status::exists)
        return { Status::refused, "Not renamed: a preset " + quoted (newName.trim()) + " exists already.", {} };
    if (! saved.ok())
        return { saved.status, saved.message.replace ("Not saved", "Not renamed"), {} };
    remove (entry);
    return saved;
}

PresetReadResult PresetLibrary::read (const juce::File& file)
{
    PresetReadResult result;
    if (! file.existsAsFile())
    {
        result.error = file.getFullPathName() + " does not exist";
        return result;
    }
    if (file.getSize() > maxPresetFileBytes)
    {
        result.error = file.getFileName() + " is too large to be a preset";
        return result;
    }

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
    {
        result.error = "cannot read " + file.getFullPathName();
        return result;
    }
    result = readPresetText (std::string_view (static_cast<const char*> (data.getData()), data.getSize()));
    if (! result.ok)
        result.error = file.getFileName() + " is unreadable: " + result.error;
    return result;
}

PresetReadResult PresetLibrary::load (const PresetEntry& entry) const
{
    auto result = read (entry.file);
    result.sound.name = entry.name;
    result.sound.category = entry.category;
    return result;
}

PresetLibrary::Outcome PresetLibrary::importFile (const juce::File& source, bool overwrite) const
{
    auto result = read (source);
    if (! result.ok)
        return { Status::failed, "Not imported: " + result.error + ".", {} };

    auto sound = result.sound;
    sound.name = sound.name.trim();
    if (sound.name.isEmpty())
        sound.name = source.getFileNameWithoutExtension();
    // A category that cannot be a folder's name is dropped rather than refusing the sound.
    if (checkName (sound.category.trim(), "category").isNotEmpty())
        sound.category = {};

    auto saved = save (sound, overwrite);
    if (! saved.ok() && saved.status != Status::exists)
        saved.message = saved.message.replace ("Not saved", "Not imported");
    return saved;
}

juce::String PresetLibrary::exportFile (const PresetSound& sound, const juce::File& destination)
{
    return writeFileAtomically (destination, writePresetText (sound));
}
}
