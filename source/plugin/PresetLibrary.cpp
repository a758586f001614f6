#include "PresetLibrary.h"
#include "SoundTags.h"
#include "AtomicWrite.h"
#include "UserFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vemra
{
namespace
{
    // Short enough for every file system: a file name holds 255 bytes, and the extension takes
    // some of them (the temporary's name cuts its copy of the name short as it needs).
    constexpr int maxNameCharacters = 80;
    constexpr std::size_t maxNameBytes = 240;

    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

    juce::String errorText (int error) { return juce::String (std::strerror (error)); }

    bool isPresetName (const juce::String& fileName)
    {
        return fileName.endsWithIgnoreCase (presetExtension) && ! fileName.startsWithChar ('.')
               && fileName.length() > (int) std::strlen (presetExtension);
    }

    // What a name in one of the library's folders is. A preset may be a link to a regular file
    // anywhere (it is only ever read through the link); a category must be a folder of its
    // own, since presets are written into it.
    enum class Kind { regularFile, folder, linkedFolder, other };

    Kind kindOf (int folder, const char* name, unsigned char type)
    {
        if (type == DT_REG)
            return Kind::regularFile;
        if (type == DT_DIR)
            return Kind::folder;
        struct stat status {};
        if (type == DT_UNKNOWN)
        {
            if (::fstatat (folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                return Kind::other;
            if (S_ISREG (status.st_mode))
                return Kind::regularFile;
            if (S_ISDIR (status.st_mode))
                return Kind::folder;
            if (! S_ISLNK (status.st_mode))
                return Kind::other;
        }
        else if (type != DT_LNK)
            return Kind::other;

        // A link to nothing, one that loops, or one to a FIFO or a device is none of ours.
        if (::fstatat (folder, name, &status, 0) != 0)
            return Kind::other;
        return S_ISREG (status.st_mode) ? Kind::regularFile : S_ISDIR (status.st_mode) ? Kind::linkedFolder : Kind::other;
    }

    // Calls visit (name, type) for each entry of the folder but "." and ".."; false when the
    // folder cannot be read.
    template <typename Visit>
    bool forEachEntry (int folder, Visit&& visit)
    {
        // fdopendir takes its descriptor over; the copy shares the position, hence the rewind.
        const int copy = ::fcntl (folder, F_DUPFD_CLOEXEC, 0);
        DIR* listing = copy < 0 ? nullptr : ::fdopendir (copy);
        if (listing == nullptr)
        {
            if (copy >= 0)
                ::close (copy);
            return false;
        }
        ::rewinddir (listing);
        while (const auto* entry = ::readdir (listing))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                visit (entry->d_name, entry->d_type);
        ::closedir (listing);
        return true;
    }

    // A name of the file system as text, if it is UTF-8 that reads back as the same bytes:
    // another name could be listed but never found again.
    bool asText (const char* bytes, juce::String& text)
    {
        text = juce::String::fromUTF8 (bytes);
        return text.toStdString() == bytes;
    }

    Descriptor openFolder (const juce::File& folder)
    {
        return Descriptor (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }

    // A category's folder, opened inside the presets folder without following a link: whatever
    // the category's name points to, a descriptor of a folder in the library or none.
    struct Category
    {
        Descriptor fd;
        juce::String problem;    // why there is none, for the user
        bool isLink = false;
        bool created = false;
    };

    Category openCategory (int root, const juce::File& rootPath, const juce::String& name, bool create)
    {
        Category category;
        if (name.isEmpty())
        {
            category.fd = Descriptor (::fcntl (root, F_DUPFD_CLOEXEC, 0));
            if (! category.fd.valid())
                category.problem = "cannot open " + rootPath.getFullPathName() + ": " + errorText (errno);
            return category;
        }

        const auto path = rootPath.getChildFile (name).getFullPathName();
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        category.fd = Descriptor (::openat (root, name.toRawUTF8(), flags));
        if (! category.fd.valid() && errno == ENOENT && create)
        {
            category.created = ::mkdirat (root, name.toRawUTF8(), 0755) == 0;
            if (! category.created && errno != EEXIST)
            {
                category.problem = "cannot make the presets folder " + path + ": " + errorText (errno);
                return category;
            }
            category.fd = Descriptor (::openat (root, name.toRawUTF8(), flags));
        }
        if (category.fd.valid())
            return category;

        const int error = errno;
        struct stat status {};
        const bool found = ::fstatat (root, name.toRawUTF8(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        category.isLink = found && S_ISLNK (status.st_mode);
        category.problem = category.isLink ? "the category " + quoted (name) + " is a link to another folder, and presets are only written inside the presets folder"
                           : found && ! S_ISDIR (status.st_mode) ? path + " is a file, not a folder"
                           : error == ENOENT ? path + " does not exist"
                                             : "cannot open " + path + ": " + errorText (error);
        return category;
    }

    // Removes a category's folder once nothing at all is left in it.
    void removeIfEmpty (int root, const juce::String& category)
    {
        if (category.isNotEmpty())
            ::unlinkat (root, category.toRawUTF8(), AT_REMOVEDIR);
    }

    // An entry of the folder whose name differs from `fileName` only in case, or an empty string.
    juce::String caseTwin (int folder, const juce::String& fileName, const juce::String& besides = {})
    {
        juce::String twin;
        forEachEntry (folder, [&] (const char* bytes, unsigned char)
        {
            juce::String name;
            if (twin.isEmpty() && asText (bytes, name) && name.equalsIgnoreCase (fileName) && name != fileName && name != besides)
                twin = name;
        });
        return twin;
    }

    bool existsIn (int folder, const juce::String& name, struct stat* status = nullptr)
    {
        struct stat local {};
        return ::fstatat (folder, name.toRawUTF8(), status != nullptr ? status : &local, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // Adds the presets of one folder; clears what crashed writes left on the way. Returns the
    // names of the folders found in it.
    juce::StringArray addPresets (int folder, const juce::String& category, const juce::File& path,
                                  std::vector<PresetEntry>& entries, juce::StringArray& notes)
    {
        juce::StringArray subfolders;
        forEachEntry (folder, [&] (const char* bytes, unsigned char type)
        {
            juce::String name;
            if (! asText (bytes, name))
            {
                notes.add ("a file in " + path.getFullPathName() + " whose name is not UTF-8 text is left out");
                return;
            }
            if (name.startsWithChar ('.'))
            {
                removeIfStaleTemporary (folder, name);
                return;
            }
            const auto kind = kindOf (folder, bytes, type);
            if (kind == Kind::regularFile && isPresetName (name))
                entries.push_back ({ name.dropLastCharacters ((int) std::strlen (presetExtension)), category, path.getChildFile (name) });
            else if (category.isEmpty() && kind == Kind::folder)
                subfolders.add (name);
            else if (category.isEmpty() && kind == Kind::linkedFolder)
                notes.add ("the category " + quoted (name) + " is a link to another folder and is left out: categories are folders inside the presets folder");
        });
        return subfolders;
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
    // A per-user installation cannot put its sounds in ~/.local/share/vemra-duru/presets, which
    // is the user's own folder: it puts them beside it, in "factory".
    std::vector<juce::File> folders { defaultFolder().getParentDirectory().getChildFile ("factory") };
    auto system = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", {});
    if (system.isEmpty())
        system = "/usr/local/share:/usr/share";
    for (const auto& dir : juce::StringArray::fromTokens (system, ":", {}))
        if (juce::File::isAbsolutePath (dir))
            folders.push_back (juce::File (dir).getChildFile ("vemra-duru").getChildFile ("presets"));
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
                if (isPresetName (entry.file.getFileName()) && ! hidden)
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

std::optional<PresetEntry> PresetLibrary::shippedNamed (const juce::String& category, const juce::String& name) const
{
    if (! listsShipped)
        return std::nullopt;
    std::vector<PresetEntry> shipped;
    addShipped (shipped);
    for (const auto& entry : shipped)
        if (entry.category.equalsIgnoreCase (category) && entry.name.equalsIgnoreCase (name))
            return entry;
    return std::nullopt;
}

std::vector<PresetEntry> PresetLibrary::scanUsers (juce::String* problem) const
{
    std::vector<PresetEntry> entries;
    juce::StringArray notes;

    const auto top = openFolder (root);
    if (! top.valid() || ::access (root.getFullPathName().toRawUTF8(), R_OK | X_OK) != 0)
    {
        if (root.exists() && problem != nullptr)
            *problem = "the presets folder " + root.getFullPathName() + (root.isDirectory() ? " cannot be read" : " is a file, not a folder");
        return entries;
    }

    for (const auto& name : addPresets (top.get(), {}, root, entries, notes))
    {
        const auto category = openCategory (top.get(), root, name, false);
        if (category.fd.valid())
            addPresets (category.fd.get(), name, root.getChildFile (name), entries, notes);
        else
            notes.add ("the category " + quoted (name) + " is left out: " + category.problem);
    }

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

    notes.removeDuplicates (false);
    if (problem != nullptr && ! notes.isEmpty())
        *problem = notes.joinIntoString ("; ");
    return entries;
}

juce::String PresetLibrary::checkName (const juce::String& name, const juce::String& what)
{
    if (name.isEmpty())
        return "the " + what + " is empty";
    if (name.length() > maxNameCharacters)
        return "the " + what + " is longer than " + juce::String (maxNameCharacters) + " characters";
    if (const auto bytes = std::strlen (name.toRawUTF8()); bytes > maxNameBytes)
        return "the " + what + " is too long for a file name (" + juce::String ((int) bytes) + " bytes in UTF-8, at most "
               + juce::String ((int) maxNameBytes) + ")";
    if (name.containsAnyOf ("/\\"))
        return "the " + what + " " + quoted (name) + " contains a slash, which is not allowed in a file name";
    if (name.startsWithChar ('.'))
        return "the " + what + " " + quoted (name) + " starts with a dot, which would hide its file";
    for (const auto c : name)
        if (c < 0x20 || c == 0x7f)
            return "the " + what + " contains a control character";
    if (name != name.trim())
        return "the " + what + " " + quoted (name) + " starts or ends with a blank";
    if (what == "name" && name.endsWithIgnoreCase (presetExtension))
        return "the name " + quoted (name) + " ends in " + presetExtension + ", which every preset's file gets by itself";
    return {};
}

PresetLibrary::Outcome PresetLibrary::save (PresetSound sound, bool overwrite) const
{
    sound.name = sound.name.trim();
    sound.category = sound.category.trim();
    if (auto error = checkName (sound.name); error.isNotEmpty())
        return { Status::refused, "Not saved: " + error + ".", {} };
    if (sound.category.isNotEmpty())
        if (auto error = checkName (sound.category, "category"); error.isNotEmpty())
            return { Status::refused, "Not saved: " + error + ".", {} };
    for (const auto& tag : sound.tags)
        if (auto error = checkTag (tag); error.isNotEmpty())
            return { Status::refused, "Not saved: " + error + ".", {} };
    sound.tags = cleanTags (sound.tags);
    // A shipped sound is never saved over, nor shadowed by a user preset of its name.
    if (const auto shipped = shippedNamed (sound.category, sound.name))
        return { Status::refused, "Not saved: " + quoted (shipped->name) + " came with the instrument and cannot be changed; "
                                      "save the sound under a new name.", {} };

    if (root.existsAsFile())
        return { Status::failed, "Not saved: the presets folder " + root.getFullPathName() + " is a file, not a folder.", {} };
    if (! root.isDirectory())
        if (auto result = root.createDirectory(); result.failed())
            return { Status::failed, "Not saved: cannot make the presets folder " + root.getFullPathName() + ": "
                                         + result.getErrorMessage(), {} };
    const auto top = openFolder (root);
    if (! top.valid())
        return { Status::failed, "Not saved: cannot open the presets folder " + root.getFullPathName() + ": " + errorText (errno) + ".", {} };

    if (sound.category.isNotEmpty())
        if (auto twin = caseTwin (top.get(), sound.category); twin.isNotEmpty())
            return { Status::refused, "Not saved: the category " + quoted (sound.category) + " differs only in case from "
                                          + quoted (twin) + "; use that one.", {} };

    auto category = openCategory (top.get(), root, sound.category, true);
    if (! category.fd.valid())
        return { category.isLink ? Status::refused : Status::failed, "Not saved: " + category.problem + ".", {} };
    const auto folder = sound.category.isEmpty() ? root : root.getChildFile (sound.category);

    // Whatever goes wrong from here leaves no empty category behind that this save made.
    auto fail = [&] (Status status, const juce::String& message) -> Outcome
    {
        if (category.created)
            removeIfEmpty (top.get(), sound.category);
        return { status, message, {} };
    };

    const auto fileName = sound.name + presetExtension;
    const PresetEntry entry { sound.name, sound.category, folder.getChildFile (fileName) };
    if (auto twin = caseTwin (category.fd.get(), fileName); twin.isNotEmpty())
        return fail (Status::refused, "Not saved: a preset " + quoted (twin.dropLastCharacters ((int) std::strlen (presetExtension)))
                                          + " exists, and names may not differ only in case.");
    struct stat existing {};
    if (existsIn (category.fd.get(), fileName, &existing))
    {
        if (S_ISDIR (existing.st_mode))
            return fail (Status::failed, "Not saved: " + entry.file.getFullPathName() + " is a folder.");
        if (! overwrite)
            return { Status::exists, "A preset " + quoted (sound.name) + " exists already.", entry };
    }

    const auto written = writeInFolder (category.fd.get(), folder, fileName, writePresetText (sound), overwrite ? IfExists::replace : IfExists::keep);
    if (written.existed)
        return { Status::exists, "A preset " + quoted (sound.name) + " exists already.", entry };
    if (! written.ok())
        return fail (Status::failed, "Not saved: " + written.error + ".");
    return { Status::done, {}, entry };
}

// Where a listed preset's file sits: its category (empty at the top) and its file's name, if
// it is a preset file of this library at all.
bool PresetLibrary::locate (const juce::File& file, juce::String& category, juce::String& fileName) const
{
    fileName = file.getFileName();
    if (! isPresetName (fileName))
        return false;
    const auto parent = file.getParentDirectory();
    if (parent == root)
    {
        category = {};
        return true;
    }
    category = parent.getFileName();
    return parent.getParentDirectory() == root && category.isNotEmpty() && ! category.startsWithChar ('.');
}

PresetLibrary::Outcome PresetLibrary::remove (const PresetEntry& entry) const
{
    // Only a preset file inside the folder is ever deleted, and only through folders of the
    // library itself: a link to a folder elsewhere is never followed.
    juce::String category, fileName;
    if (! locate (entry.file, category, fileName))
        return { Status::refused, "Not deleted: " + entry.file.getFullPathName() + " is not a preset of the library.", {} };

    const auto top = openFolder (root);
    if (! top.valid())
        return { Status::failed, "Not deleted: cannot open the presets folder " + root.getFullPathName() + ": " + errorText (errno) + ".", {} };
    const auto folder = openCategory (top.get(), root, category, false);
    if (! folder.fd.valid())
        return { folder.isLink ? Status::refused : Status::failed, "Not deleted: " + folder.problem + ".", {} };

    if (::unlinkat (folder.fd.get(), fileName.toRawUTF8(), 0) != 0)
        return { Status::failed, "Not deleted: cannot remove " + entry.file.getFullPathName() + ": " + errorText (errno) + ".", {} };
    ::fsync (folder.fd.get());
    removeIfEmpty (top.get(), category);
    return { Status::done, {}, entry };
}

PresetLibrary::Outcome PresetLibrary::rename (const PresetEntry& entry, const juce::String& newName) const
{
    if (entry.shipped)
        return { Status::refused, "Not renamed: " + quoted (entry.name) + " came with the instrument and cannot be changed.", {} };
    auto read = load (entry);
    if (! read.ok)
        return { Status::failed, "Not renamed: " + read.error + ".", {} };

    const auto name = newName.trim();
    if (name == entry.name)
        return { Status::done, {}, entry };
    if (auto error = checkName (name); error.isNotEmpty())
        return { Status::refused, "Not renamed: " + error + ".", {} };

    juce::String category, oldFileName;
    if (! locate (entry.file, category, oldFileName))
        return { Status::refused, "Not renamed: " + entry.file.getFullPathName() + " is not a preset of the library.", {} };
    const auto top = openFolder (root);
    if (! top.valid())
        return { Status::failed, "Not renamed: cannot open the presets folder " + root.getFullPathName() + ": " + errorText (errno) + ".", {} };
    const auto folder = openCategory (top.get(), root, category, false);
    if (! folder.fd.valid())
        return { folder.isLink ? Status::refused : Status::failed, "Not renamed: " + folder.problem + ".", {} };

    const auto fd = folder.fd.get();
    const auto fileName = name + presetExtension;
    const auto folderPath = entry.file.getParentDirectory();
    const PresetEntry renamed { name, category, folderPath.getChildFile (fileName) };
    const Outcome exists { Status::refused, "Not renamed: a preset " + quoted (name) + " exists already.", {} };

    // The preset itself may differ from the new name only in case; any other such name may not.
    if (auto twin = caseTwin (fd, fileName, oldFileName); twin.isNotEmpty())
        return { Status::refused, "Not renamed: a preset " + quoted (twin.dropLastCharacters ((int) std::strlen (presetExtension)))
                                      + " exists, and names may not differ only in case.", {} };

    read.sound.name = name;
    read.sound.category = category;
    const auto text = writePresetText (read.sound);
    const auto written = writeInFolder (fd, folderPath, fileName, text, IfExists::keep);
    if (written.existed)
    {
        // Taken by another preset, or by this one where the file system ignores case: only then
        // is the old file moved to the new spelling, and its text then rewritten under it.
        struct stat before {}, after {};
        const bool same = existsIn (fd, oldFileName, &before) && existsIn (fd, fileName, &after)
                          && before.st_dev == after.st_dev && before.st_ino == after.st_ino;
        if (! same)
            return exists;
        if (::renameat (fd, oldFileName.toRawUTF8(), fd, fileName.toRawUTF8()) != 0)
            return { Status::failed, "Not renamed: cannot rename " + entry.file.getFullPathName() + ": " + errorText (errno) + ".", {} };
        if (auto rewritten = writeInFolder (fd, folderPath, fileName, text, IfExists::replace); ! rewritten.ok())
            return { Status::failed, "Renamed, but the name inside the file is the old one: " + rewritten.error + ".", {} };
        return { Status::done, {}, renamed };
    }
    if (! written.ok())
        return { Status::failed, "Not renamed: " + written.error + ".", {} };

    if (::unlinkat (fd, oldFileName.toRawUTF8(), 0) != 0 && errno != ENOENT)
        return { Status::done, "Renamed, but the old file " + entry.file.getFullPathName() + " is still there: " + errorText (errno) + ".", renamed };
    ::fsync (fd);
    return { Status::done, {}, renamed };
}

PresetReadResult PresetLibrary::read (const juce::File& file)
{
    PresetReadResult result;
    const auto bytes = readUserFile (file, (std::size_t) maxPresetFileBytes);
    if (! bytes.ok())
    {
        result.error = bytes.error;
        return result;
    }
    result = readPresetText (bytes.bytes);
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
