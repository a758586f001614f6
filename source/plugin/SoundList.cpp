/*
 * Builds one vector of sounds from the built-in bank and a library scan, then derives search text,
 * keys and a key lookup from it. The constructor and rescan both fill the vector first and call
 * index() afterwards, because one position must mean the same sound in the vector, the text and
 * the keys. Between rescans a cache of file stamps carries over what was parsed, so unchanged
 * files cost only a stat.
 */
#include "SoundList.h"

#include "Presets.h"

#include <sys/stat.h>

namespace vemra
{
namespace
{
    // With no category the slash goes too: "Lead" alone stays "Lead", while category "Bass" gives
    // "Bass/Lead".
    juce::String categoryAndName (const juce::String& category, const juce::String& name)
    {
        return category.isEmpty() ? name : category + "/" + name;
    }

    // The file's size and time of change, as one stat: what says a file changed since it was read.
    bool fileStamp (const juce::File& file, juce::int64& size, juce::int64& nanoseconds)
    {
        struct stat status {};
        if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0)
            return false;
        size = (juce::int64) status.st_size;
        // Widened to 64 bits before the multiplication, so the seconds cannot overflow a narrower
        // type: 2 s and 5 ns give 2000000005.
        nanoseconds = (juce::int64) status.st_mtim.tv_sec * 1000000000 + (juce::int64) status.st_mtim.tv_nsec;
        return true;
    }

    std::string searchTextOf (const Sound& sound)
    {
        // The line breaks keep fields apart: query words are split at them, so no word can match
        // across the end of one field and the start of the next.
        auto text = sound.name + "\n" + sound.category + "\n" + sound.author;
        for (const auto& tag : sound.tags)
            text += "\n" + tag;
        return foldForSearch (text);
    }

    std::vector<Sound> programSounds()
    {
        std::vector<Sound> sounds;
        const auto bank = presets();
        for (std::size_t number = 0; number < bank.size(); ++number)
        {
            Sound sound;
            sound.kind = Sound::Kind::program;
            sound.program = (int) number;
            sound.name = bank[number].name;
            sound.category = bank[number].category;
            for (const char* tag : bank[number].tags)
                if (tag != nullptr)
                    sound.tags.add (tag);
            sounds.push_back (sound);
        }
        return sounds;
    }
}

juce::String Sound::key() const
{
    switch (kind)
    {
        case Kind::program: return "program:" + juce::String (program);
        case Kind::factory: return "factory:" + categoryAndName (category, name);
        case Kind::user:    break;
    }
    return "user:" + categoryAndName (category, name);
}

PresetEntry Sound::entry() const
{
    return { name, category, file, kind == Kind::factory };
}

SoundList::SoundList (const PresetLibrary& presetLibrary) : library (presetLibrary)
{
    sounds.assign (programs().begin(), programs().end());
    index();
}

std::span<const Sound> SoundList::programs()
{
    // The language guards the first initialisation of a local static, so threads arriving together
    // build it once; the vector never changes afterwards, which keeps the returned span valid.
    static const std::vector<Sound> sounds = programSounds();
    return sounds;
}

void SoundList::rescan()
{
    scanProblem = {};
    const auto entries = library.scan (&scanProblem);

    sounds.assign (programs().begin(), programs().end());
    sounds.reserve (sounds.size() + entries.size());
    // Collects only files met in this scan; replacing the old cache with it at the end drops
    // deleted files.
    std::unordered_map<std::string, Cached> stillThere;
    stillThere.reserve (entries.size());
    // Two passes put shipped sounds before the user's, each keeping the order of the scan.
    for (const bool shipped : { true, false })
        for (const auto& entry : entries)
        {
            if (entry.shipped != shipped)
                continue;
            Sound sound;
            sound.kind = shipped ? Sound::Kind::factory : Sound::Kind::user;
            sound.name = entry.name;
            sound.category = entry.category;
            sound.file = entry.file;

            // Tags and author come from the file itself, read only when it changed.
            const auto path = entry.file.getFullPathName().toStdString();
            Cached stamp;
            // The stamp is taken before the read, so a file changed in between differs at the next
            // rescan and is read again. A failed read is cached as unreadable and not retried
            // until the stamp changes; a failed stat caches nothing, and the sound is still
            // listed, as unreadable.
            if (fileStamp (entry.file, stamp.size, stamp.modifiedNanoseconds))
            {
                const auto known = fileCache.find (path);
                if (known != fileCache.end() && known->second.size == stamp.size
                    && known->second.modifiedNanoseconds == stamp.modifiedNanoseconds)
                    stamp = known->second;
                else if (const auto read = PresetLibrary::read (entry.file); read.ok)
                {
                    stamp.readable = true;
                    stamp.author = read.sound.author;
                    stamp.tags = read.sound.tags;
                }
                stillThere[path] = stamp;
            }
            sound.readable = stamp.readable;
            sound.author = stamp.author;
            sound.tags = stamp.tags;
            sounds.push_back (std::move (sound));
        }
    fileCache = std::move (stillThere);
    index();
    hasScanned = true;
    ++rescans;
}

void SoundList::index()
{
    folded.clear();
    keys.clear();
    indexByKey.clear();
    folded.reserve (sounds.size());
    keys.reserve (sounds.size());
    for (const auto& sound : sounds)
    {
        folded.push_back (searchTextOf (sound));
        keys.push_back (sound.key());
        // emplace leaves an existing entry alone, so of two sounds with the same key the lookup
        // gives the earlier one.
        indexByKey.emplace (keys.back(), (int) keys.size() - 1);
    }
}

int SoundList::indexOf (Sound::Kind kind, const juce::String& category, const juce::String& name) const
{
    for (std::size_t i = 0; i < sounds.size(); ++i)
        if (const auto& s = sounds[i]; s.kind == kind && s.name == name && (kind == Sound::Kind::program || s.category == category))
            return (int) i;
    return -1;
}

int SoundList::indexOfKey (const juce::String& key) const
{
    const auto found = indexByKey.find (key);
    return found != indexByKey.end() ? found->second : -1;
}

juce::StringArray SoundList::categories() const
{
    juce::StringArray result;
    // The first spelling met is kept: "Bass" followed by "bass" lists "Bass" alone.
    for (const auto& sound : sounds)
        if (sound.category.isNotEmpty() && ! result.contains (sound.category, true))
            result.add (sound.category);
    return result;
}

juce::StringArray SoundList::tags() const
{
    juce::StringArray result;
    // Added without looking at the sounds, so these are offered even when no sound carries them.
    for (const char* tag : characterTags)
        result.add (tag);
    for (const auto& sound : sounds)
        for (const auto& tag : sound.tags)
            if (! result.contains (tag, true))
                result.add (tag);
    return result;
}
}
