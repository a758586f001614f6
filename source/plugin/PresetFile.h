#pragma once

#include "ParamSpecs.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <string_view>

namespace vemra
{
    // One user preset: a name, an optional category and a value per parameter row in the row's
    // own units (rows the host never sees keep their defaults).
    struct PresetSound
    {
        juce::String name;
        juce::String category;
        std::array<float, numParams> values = defaultParams();
    };

    // The preset file's root element and the version this build writes. A reader takes any
    // version: what it does not know it passes over, and what it misses keeps its default.
    inline constexpr const char* presetRootTag = "VemraDuruPreset";
    inline constexpr int presetFormatVersion = 1;
    inline constexpr const char* presetExtension = ".vdpreset";

    // A file larger than this is no preset (one is about two kilobytes); it is refused unread.
    inline constexpr juce::int64 maxPresetFileBytes = 256 * 1024;

    // The file's text: an XML document with one PARAM element per host parameter, each value
    // written as the shortest decimal that reads back as the same float.
    std::string writePresetText (const PresetSound& sound);

    struct PresetReadResult
    {
        bool ok = false;
        juce::String error;      // why the text is no preset, for the user
        PresetSound sound;       // the name and category as stored (may be empty)
    };

    // Reads a preset's text through the hardened state reader: a value that is not a number
    // gives the parameter's default, one out of range is clamped, an unknown id is passed over.
    PresetReadResult readPresetText (std::string_view text);
}
