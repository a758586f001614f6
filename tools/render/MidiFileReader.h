#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace render
{

// One channel message of a Standard MIDI File, placed in time by the file's tempo map.
struct TimedMessage
{
    double seconds = 0.0;
    std::array<std::uint8_t, 3> bytes {};
    int size = 0;
};

// Everything the renderer needs from a file: its channel messages of all tracks and channels
// in playing order, and where the piece ends (its last event of any kind, End of Track included).
struct MidiSong
{
    std::vector<TimedMessage> messages;
    double endSeconds = 0.0;
};

struct MidiReadResult
{
    MidiSong song;
    std::string error;     // empty when the file was read
};

// Reads a Standard MIDI File of format 0 or 1 from memory. Strict where a lenient reader
// would play garbage (a chunk or event cut short, a data byte with no status before it)
// and lenient where players agree (unknown chunks are skipped, a missing End of Track is
// accepted, running status survives meta events). System exclusive data is skipped: the
// instrument reads none.
MidiReadResult readMidiFile (const std::vector<std::uint8_t>& data);

} // namespace render
