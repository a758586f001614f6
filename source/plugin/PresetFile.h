#pragma once

#include "ParamSpecs.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <string_view>

namespace vemra
{
    // One user preset: a name, an optional category, who made it (empty for the user's own),
    // its tags (SoundTags.h) and a value per parameter row in the row's own units (rows the host
    // never sees keep their defaults).
    struct PresetSound
    {
        juce::String name;
        juce::String category;
        std::array<float, numParams> values = defaultParams();
        juce::String author;
        juce::StringArray tags;
    };

    // The preset file's root element and the version this build writes. A reader takes any
    // version: what it does not know it passes over, and what it misses keeps its default.
    inline constexpr const char* presetRootTag = "VemraDuruPreset";
    inline constexpr int presetFormatVersion = 1;
    inline constexpr const char* presetExtension = ".vdpreset";

    // A file larger than this is no preset (one is about two kilobytes); it is refused unread.
    inline constexpr juce::int64 maxPresetFileBytes = 256 * 1024;

    // The file's text: an XML document whose root holds the name, category and author, with one
    // TAG element per tag and one PARAM element per host parameter, each value written as the
    // shortest decimal that reads back as the same float. Older builds pass over the author and
    // the tags.
    std::string writePresetText (const PresetSound& sound);

    struct PresetReadResult
    {
        bool ok = false;
        juce::String error;      // why the text is no preset, for the user
        PresetSound sound;       // the name and category as stored (may be empty)
    };

    // Reads a preset's text through the hardened state reader: a value that is not a number
    // gives the parameter's default, one out of range is clamped, an unknown id is passed over;
    // TAG elements may stand before or after the PARAM elements, and a tag that could not be
    // stored (checkTag) is passed over.
    PresetReadResult readPresetText (std::string_view text);
}
