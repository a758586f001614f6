#pragma once

// The state fuzzer's modes that restore through JUCE's own wrappers (WrapperHosts.h), each
// from the bytes after the mode's byte.

#include <cstddef>
#include <cstdint>

namespace wrapperModes
{
    // A VST3 component state, from a stream that tells its size or from one that does not.
    void restoreThroughVst3 (const std::uint8_t* data, std::size_t size, bool sizeableStream);
    // An LV2 state property.
    void restoreThroughLv2 (const std::uint8_t* data, std::size_t size);
}
