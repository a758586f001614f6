#pragma once

#include <cstdint>
#include <vector>

namespace render
{

// The bytes of the demo phrase as a Standard MIDI File (format 1: a tempo track and a note
// track on channel 1): four bars of chords under a melody in A minor, ten and a half seconds,
// slowing down into the last chord.
std::vector<std::uint8_t> demoPhraseMidi();

} // namespace render
