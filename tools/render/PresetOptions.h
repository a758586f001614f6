#pragma once

#include "PresetLibrary.h"
#include "SoundList.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The renderer's presets: --preset, --list-presets and --save-preset, in the same library
// folder and file format as the plug-in's own, read through the plug-in's one list of sounds.
namespace render
{

// A preset by its file's path, or by its name ("Name" or "Category/Name", case-insensitive)
// among the shipped sounds and the user's presets, the first in list order. Returns a one-line
// error, or an empty string.
juce::String findPreset (const vemra::PresetLibrary& library, const juce::String& nameOrFile, vemra::PresetSound& sound);

// Hands the preset's values to the instance's parameters, as the plug-in's own loading does.
void applyPreset (juce::AudioPluginInstance& instance, const std::array<float, vemra::numParams>& values);

// Prints the sounds of the list the filter keeps, one a line: the kind (the program number,
// "factory" or "user"), the name as --program or --preset takes it ("Category/Name" for a
// preset), the category, then each tag, separated by tabs. What is left out and why goes to
// stderr. Returns the exit status.
int listPresets (const vemra::PresetLibrary& library, const vemra::SoundFilter& filter, const vemra::Favourites& favourites);

// Why NAME ("Name" or "Category/Name") cannot be a user preset's, or an empty string; checked
// before the instrument is loaded.
juce::String checkPresetName (const juce::String& name);

// Saves the instance's current values as the user preset "Name" or "Category/Name"; an existing
// preset of that name is not replaced. Returns a one-line error, or an empty string.
juce::String savePreset (const vemra::PresetLibrary& library, juce::AudioPluginInstance& instance, const juce::String& name);

}
