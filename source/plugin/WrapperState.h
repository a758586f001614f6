#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace vemra
{
    // JUCE's VST3 and LV2 wrappers frame the plug-in's saved state in containers of their own and
    // used to take the sizes written there on trust: a damaged or crafted project could make
    // them read far past the state or ask for all of memory, in the host, before our reader ever
    // saw a byte. The build compiles the two wrappers with these checks in their place
    // (cmake/juce-wrappers/); each reads only inside the bytes it is given.

    // The VST3 component state: the plug-in's own bytes, then optionally JUCE's private-data
    // trailer (eight zero bytes, a small binary value tree with the wrapper's bypass flag, the
    // tree's size as a little-endian 64-bit number, "JUCEPrivateData").
    struct Vst3ComponentState
    {
        std::size_t pluginBytes = 0;          // how many leading bytes are the plug-in's
        std::optional<bool> bypassed;         // the trailer's bypass flag, if it could be read
    };

    // A trailer whose size does not fit inside the state is damage: it is ignored, and every
    // byte goes to the plug-in, whose own reader finds its document by its own framing.
    Vst3ComponentState splitVst3ComponentState (const void* data, std::size_t size);

    // The LV2 state string: the decoded length in decimal, a dot, then JUCE's base64 text. Decodes
    // it into `decoded` and returns true only when the length is plain digits, is no more than the
    // text can hold and no more than `maxStateBytes`.
    constexpr std::size_t maxStateBytes = 16 * 1024 * 1024;
    bool decodeLv2StateString (const char* text, std::size_t size, juce::MemoryBlock& decoded);
}
