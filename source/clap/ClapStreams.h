#pragma once

#include <clap/stream.h>

#include <juce_core/juce_core.h>

namespace vemra::clap
{

// A saved state through CLAP's streams, which may take or give fewer bytes than asked at a
// time: each call repeats until all is written or the stream ends, and fails on the stream's
// error (or a stream that takes nothing). [main-thread]
bool writeWhole (const clap_ostream_t* stream, const void* data, std::size_t size);

// Everything the stream holds until its end, up to `limit` bytes (more fails: no state of
// ours comes near it, and a stream without an end must not take all memory).
bool readWhole (const clap_istream_t* stream, juce::MemoryBlock& data, std::size_t limit = 64u << 20);

} // namespace vemra::clap
