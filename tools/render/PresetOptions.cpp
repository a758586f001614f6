#include "PresetOptions.h"
#include "MessageText.h"
#include "PluginHost.h"
#include "ClapInstance.h"

#include "ParameterRange.h"
#include "UserFile.h"

#include <cstdio>
#include <sys/stat.h>

namespace render
{
namespace
{
    juce::String fullName (const vemra::Sound& sound)
    {
        return sound.category.isEmpty() ? sound.name : sound.category + "/" + sound.name;
    }

    // How the host normalises the parameter. The VST3 host takes the plug-in's own mapping,
    // skew included; JUCE's LV2 host knows only a port's limits and maps linearly between them,
    // and so does our CLAP host between a parameter's plain limits.
    juce::NormalisableRange<float> hostRange (const juce::AudioPluginInstance& instance, const vemra::ParamSpec& spec)
    {
        const auto range = vemra::parameterRange (spec);
        return isLv2 (instance) || isClap (instance) ? juce::NormalisableRange<float> (range.start, range.end) : range;
    }

    // A file the user named as a preset: a FIFO or a device is refused unread.
    vemra::PresetReadResult readPresetFile (const juce::File& file)
    {
        vemra::PresetReadResult result;
        const auto read = vemra::readUserFile (file, (std::size_t) vemra::maxPresetFileBytes);
        if (! read.ok())
        {
            result.error = read.error;
            return result;
        }
        result = vemra::readPresetText (read.bytes);
        if (! result.ok)
            result.error = file.getFileName() + " is unreadable: " + result.error;
        return result;
    }

    // Why a preset of the folder is not listed ("is ...", "has ..."), or an empty string. A
    // listed preset loads by the name printed, so its file is a regular file and its name is
    // UTF-8 (JUCE's names garble other bytes); a name with control characters loads by its
    // printed form as well.
    juce::String whyNotListed (const vemra::Sound& sound)
    {
        if (sound.kind == vemra::Sound::Kind::program)
            return {};
        if (! isUtf8 (sound.file.getFileName()) || ! isUtf8 (sound.category))
            return "has a name that is not UTF-8";
        struct stat status {};
        if (::stat (sound.file.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
            return "is not a regular file";
        return {};
    }

    const char* kindName (const vemra::Sound& sound)
    {
        return sound.kind == vemra::Sound::Kind::factory ? "factory" : "user";
    }
}

juce::String findPreset (const vemra::PresetLibrary& library, const juce::String& nameOrFile, vemra::PresetSound& sound)
{
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrFile);
    const bool isPath = nameOrFile.endsWithIgnoreCase (vemra::presetExtension) || asFile.existsAsFile();
    if (isPath)
    {
        const auto read = readPresetFile (asFile);
        if (! read.ok)
            return read.error;
        sound = read.sound;
        return {};
    }

    // By the name as stored or as --list-presets prints it, shipped sounds and the user's alike.
    const auto wanted = nameOrFile.trim();
    vemra::SoundList list (library);
    list.rescan();
    for (const auto& listed : list.all())
    {
        if (listed.kind == vemra::Sound::Kind::program)
            continue;
        for (const auto& name : { fullName (listed), listed.name })
            if (name.equalsIgnoreCase (wanted) || printable (name).equalsIgnoreCase (wanted))
            {
                // A FIFO or a device named like a preset is never opened.
                if (const auto why = whyNotListed (listed); why.isNotEmpty())
                    return printable (listed.file.getFullPathName()) + " " + why;
                const auto read = library.load (listed.entry());
                if (! read.ok)
                    return read.error;
                sound = read.sound;
                return {};
            }
    }
    const auto& problem = list.problem();
    // Not listed, but something of that name is there: a FIFO, a device or a link to nothing
    // is said as such (the check never opens one that could block).
    const auto category = wanted.upToFirstOccurrenceOf ("/", false, false);
    const auto candidate = (wanted.contains ("/") ? library.folder().getChildFile (category) : library.folder())
                               .getChildFile (wanted.fromLastOccurrenceOf ("/", false, false) + vemra::presetExtension);
    const bool aName = vemra::PresetLibrary::checkName (candidate.getFileNameWithoutExtension()).isEmpty()
                       && (! wanted.contains ("/") || vemra::PresetLibrary::checkName (category, "category").isEmpty());
    if (const auto read = vemra::readUserFile (candidate, (std::size_t) vemra::maxPresetFileBytes); aName && ! read.ok() && ! read.missing)
        return printable (read.error);
    return problem.isNotEmpty() ? problem
                                : "no user preset or shipped sound " + echoed (nameOrFile) + " in " + library.folder().getFullPathName()
                                      + " (see --list-presets)";
}

void applyPreset (juce::AudioPluginInstance& instance, const std::array<float, vemra::numParams>& values)
{
    for (std::size_t row = 0; row < vemra::numParams; ++row)
    {
        const auto& spec = vemra::specs[row];
        if (! spec.exposed)
            continue;
        if (auto* parameter = parameterNamed (instance, spec.name))
            parameter->setValueNotifyingHost (hostRange (instance, spec).convertTo0to1 (values[row]));
    }
}

int listPresets (const vemra::PresetLibrary& library, const vemra::SoundFilter& filter, const vemra::Favourites& favourites)
{
    vemra::SoundList list (library);
    list.rescan();
    for (const int index : vemra::filterSounds (list, filter, favourites))
    {
        const auto& sound = list.all()[(std::size_t) index];
        auto why = whyNotListed (sound);
        if (why.isEmpty() && ! sound.readable)
            why = "cannot be loaded: " + vemra::PresetLibrary::read (sound.file).error;
        if (why.isNotEmpty())
        {
            std::fprintf (stderr, "vemra-render: left out %s, which %s\n", printable (sound.file.getFullPathName()).toRawUTF8(),
                          printable (why).toRawUTF8());
            continue;
        }
        auto row = (sound.kind == vemra::Sound::Kind::program ? juce::String (sound.program) : juce::String (kindName (sound)))
                   + "\t" + printable (sound.kind == vemra::Sound::Kind::program ? sound.name : fullName (sound))
                   + "\t" + printable (sound.category);
        for (const auto& tag : sound.tags)
            row << "\t" << tag;
        std::printf ("%s\n", row.toRawUTF8());
    }
    if (favourites.problem().isNotEmpty() && filter.favouritesOnly)
        std::fprintf (stderr, "vemra-render: %s\n", printable (favourites.problem()).toRawUTF8());
    if (list.problem().isNotEmpty())
    {
        std::fprintf (stderr, "vemra-render: %s\n", list.problem().toRawUTF8());
        return 1;
    }
    return 0;
}

static vemra::PresetSound presetNamed (const juce::String& name)
{
    // One level of category at most: "Category/Name"; a further slash stays in the name, which
    // refuses it.
    vemra::PresetSound sound;
    sound.name = name.contains ("/") ? name.fromFirstOccurrenceOf ("/", false, false) : name;
    sound.category = name.contains ("/") ? name.upToFirstOccurrenceOf ("/", false, false) : juce::String();
    return sound;
}

juce::String checkPresetName (const juce::String& name)
{
    const auto sound = presetNamed (name);
    if (auto error = vemra::PresetLibrary::checkName (sound.name.trim()); error.isNotEmpty())
        return "not saved: " + error;
    if (name.contains ("/"))
        if (auto error = vemra::PresetLibrary::checkName (sound.category.trim(), "category"); error.isNotEmpty())
            return "not saved: " + error;
    return {};
}

juce::String savePreset (const vemra::PresetLibrary& library, juce::AudioPluginInstance& instance, const juce::String& name)
{
    auto sound = presetNamed (name);
    for (std::size_t row = 0; row < vemra::numParams; ++row)
    {
        const auto& spec = vemra::specs[row];
        if (! spec.exposed)
            continue;
        // On the plug-in's own steps, where the plug-in holds it: the host's mapping there and
        // back in floats may land beside it.
        if (auto* parameter = parameterNamed (instance, spec.name))
            sound.values[row] = vemra::parameterRange (spec).snapToLegalValue (hostRange (instance, spec).convertFrom0to1 (parameter->getValue()));
    }

    const auto outcome = library.save (sound, false);
    if (outcome.status == vemra::PresetLibrary::Status::exists)
        return "not saved: a user preset " + echoed (name) + " exists already in " + library.folder().getFullPathName();
    return outcome.ok() ? juce::String() : inToolsForm (outcome.message);
}

}
