#pragma once

#include "ScalaFiles.h"

#include <array>

namespace vemra
{

constexpr int numKeys = 128;

// The pitch of every MIDI key under a scale and a keyboard mapping, in semitones (69 is
// 440 Hz), and whether the key plays at all. Built on the message thread; the engine takes a
// copy of it between blocks.
struct KeyTuning
{
    std::array<double, numKeys> semitones {};
    std::array<bool, numKeys> mapped {};

    double hz (int key) const;
};

// Each key's pitch: the mapping's middle key is degree 0; a key's degree comes from its entry
// in the map (one degree per key when the map is empty), shifted by the octave degree for each
// whole map it lies from the middle key; the scale gives the degree's cents, and the reference
// key sounds the reference frequency. Keys outside the mapping's first and last key and keys
// mapped to 'x' are silent. Refused, with the mapping's file and line, when the mapping
// names a degree past the scale or leaves its reference key unmapped.
Parsed<KeyTuning> tuneKeys (const Scale& scale, const KeyboardMapping& mapping, std::string_view mappingFile);

} // namespace vemra
