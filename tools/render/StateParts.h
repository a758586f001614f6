#pragma once

#include "StateCheck.h"

#include <optional>
#include <string>
#include <string_view>

// What the checks of both formats' states share: JUCE's MemoryBlock text form, in which both
// hosts' wrappers carry the instrument's state, and the instrument's state itself.
namespace render::stateParts
{

inline CheckedState failure (const juce::String& error)
{
    return { {}, error };
}

// The bytes of a MemoryBlock's text form ("<byte count>.<six bits a character>"), or none
// unless the count is a plain number that the characters hold exactly: JUCE's own decoder
// allocates whatever the count says (a count of -1 asks for every byte there is, one of two
// billion for two gigabytes).
std::optional<std::string> decodeBlockText (std::string_view text);

// Why the plug-in's processor would not take these bytes as its state ("holds ...", "is ..."),
// or an empty string: they are read as the processor reads them.
juce::String checkInstrumentState (std::string_view bytes);

} // namespace render::stateParts
