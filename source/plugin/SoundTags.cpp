/*
 * Trims tags, then either judges one, where an empty result means it passes, or tidies a whole
 * list.
 */
#include "SoundTags.h"

namespace vemra
{
juce::String checkTag (const juce::String& tag)
{
    const auto text = tag.trim();
    if (text.isEmpty())
        return "a tag is empty";
    if (text.length() > maxTagCharacters)
        return "the tag \"" + text.substring (0, maxTagCharacters) + "...\" is longer than " + juce::String (maxTagCharacters) + " characters";
    for (const auto c : text)
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
            return "a tag contains a control character";
    return {};
}

juce::StringArray cleanTags (const juce::StringArray& tags)
{
    // The first spelling wins: "Warm", " warm " and a blank leave "Warm"; length and control
    // characters are not looked at here.
    juce::StringArray clean;
    for (const auto& tag : tags)
        if (const auto text = tag.trim(); text.isNotEmpty() && ! clean.contains (text, true))
            clean.add (text);
    return clean;
}
}
