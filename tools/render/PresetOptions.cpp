#include "PresetOptions.h"
#include "PluginHost.h"

#include "ParameterRange.h"
#include "Presets.h"

#include <cstdio>

namespace render
{
namespace
{
    juce::String fullName (const vemra::PresetEntry& entry)
    {
        return entry.category.isEmpty() ? entry.name : entry.category + "/" + entry.name;
    }
}

juce::String findPreset (const vemra::PresetLibrary& library, const juce::String& nameOrFile, vemra::PresetSound& sound)
{
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile (nameOrFile);
    const bool isPath = nameOrFile.endsWithIgnoreCase (vemra::presetExtension) || asFile.existsAsFile();
    if (isPath)
    {
        const auto read = vemra::PresetLibrary::read (asFile);
        if (! read.ok)
            return read.error;
        sound = read.sound;
        return {};
    }

    juce::String problem;
    for (const auto& entry : library.scan (&problem))
        if (fullName (entry).equalsIgnoreCase (nameOrFile.trim()) || (entry.name.equalsIgnoreCase (nameOrFile.trim())))
        {
            const auto read = library.load (entry);
            if (! read.ok)
                return read.error;
            sound = read.sound;
            return {};
        }
    return problem.isNotEmpty() ? problem
                                : "no user preset \"" + nameOrFile + "\" in " + library.folder().getFullPathName() + " (see --list-presets)";
}

void applyPreset (juce::AudioPluginInstance& instance, const std::array<float, vemra::numParams>& values)
{
    for (std::size_t row = 0; row < vemra::numParams; ++row)
    {
        const auto& spec = vemra::specs[row];
        if (! spec.exposed)
            continue;
        if (auto* parameter = parameterNamed (instance, spec.name))
            parameter->setValueNotifyingHost (vemra::parameterRange (spec).convertTo0to1 (values[row]));
    }
}

int listPresets (const vemra::PresetLibrary& library)
{
    const auto programs = vemra::presets();
    for (std::size_t number = 0; number < programs.size(); ++number)
        std::printf ("%d\t%s\n", (int) number, programs[number].name);

    juce::String problem;
    for (const auto& entry : library.scan (&problem))
        std::printf ("user\t%s\n", fullName (entry).toRawUTF8());
    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "vemra-render: %s\n", problem.toRawUTF8());
        return 1;
    }
    return 0;
}

vemra::PresetSound presetNamed (const juce::String& name)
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
        if (auto* parameter = parameterNamed (instance, spec.name))
            sound.values[row] = vemra::parameterRange (spec).convertFrom0to1 (parameter->getValue());
    }

    const auto outcome = library.save (sound, false);
    if (outcome.status == vemra::PresetLibrary::Status::exists)
        return "not saved: a user preset \"" + name + "\" exists already in " + library.folder().getFullPathName();
    return outcome.ok() ? juce::String() : outcome.message;
}

}
