#pragma once

#include "PresetLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The renderer's user presets: --preset, --list-presets and --save-preset, in the same library
// folder and file format as the plug-in's own.
namespace render
{

// A preset by its file's path, or by its name ("Name" or "Category/Name", case-insensitive) in
// the library. Returns a one-line error, or an empty string.
juce::String findPreset (const vemra::PresetLibrary& library, const juce::String& nameOrFile, vemra::PresetSound& sound);

// Hands the preset's values to the instance's parameters, as the plug-in's own loading does.
void applyPreset (juce::AudioPluginInstance& instance, const std::array<float, vemra::numParams>& values);

// Prints the factory programs, then the user presets ("Category/Name"); problems go to stderr.
// Returns the exit status.
int listPresets (const vemra::PresetLibrary& library);

// Why NAME ("Name" or "Category/Name") cannot be a user preset's, or an empty string; checked
// before the instrument is loaded.
juce::String checkPresetName (const juce::String& name);

// Saves the instance's current values as the user preset "Name" or "Category/Name"; an existing
// preset of that name is not replaced. Returns a one-line error, or an empty string.
juce::String savePreset (const vemra::PresetLibrary& library, juce::AudioPluginInstance& instance, const juce::String& name);

}
