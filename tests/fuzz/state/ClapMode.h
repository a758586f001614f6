#pragma once

// The state fuzzer's mode that restores through the CLAP plug-in's state extension, as a CLAP
// host's session does, from the bytes after the mode's byte.

#include <cstddef>
#include <cstdint>

namespace clapMode
{
    // The first byte sets how many bytes the host's stream gives per read (1 to 255; 0: all it
    // is asked for); the rest is the state.
    void restoreThroughClap (const std::uint8_t* data, std::size_t size);
}
