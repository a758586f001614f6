#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vemra
{
    // The character tags every sound may carry, in the order the browser and the save dialog
    // offer them. Any other text of 1 to maxTagCharacters characters is a free tag; tags compare
    // without regard to case.
    inline constexpr std::array<const char*, 12> characterTags { "bright", "dark", "soft attack", "hard attack",
                                                                 "short", "long", "mono", "poly",
                                                                 "clean", "driven", "moving", "static" };
    inline constexpr int maxTagCharacters = 32;

    // An empty string for a tag that can be stored, else why not (for the user). Blanks at
    // either end are not counted: callers store the trimmed text.
    juce::String checkTag (const juce::String& tag);

    // The tags as the user typed them: trimmed, empty ones and repeats (in any case) dropped,
    // in their first spelling and order.
    juce::StringArray cleanTags (const juce::StringArray& tags);
}
