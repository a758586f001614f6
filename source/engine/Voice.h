#pragma once

#include "Envelope.h"

#include <array>
#include <cstdint>

namespace vemra
{

// One of the eight voices: the note it plays, its oscillator phase and noise state, its
// envelope and ladder states, and the fade that hides the step when it is taken from
// another note. Plain data owned by the engine; the engine's tick renders it.
struct Voice
{
    std::int32_t note = 0;
    double keyOffset = 0.0;          // semitones the tuning moves the key from equal temperament
    std::int32_t channel = 0;
    bool gate = false;               // the key is still down
    std::uint64_t serial = 0;        // noteCounter when the note started; smaller is older
    float velocity = 1.0f;
    double phase = 0.0;              // master phase in cycles, two octaves below the main oscillator
    Envelope env;
    std::array<double, 4> ladder {}; // the four filter stages, first stage first
    std::uint32_t noiseState = 1;
    double lastOut = 0.0;            // output of the last step computed
    double fadeFrom = 0.0;           // the previous note's last output, faded out over 4 ms
    std::int32_t fadeLeft = 0;       // ticks left of that fade

    // Active: the envelope runs and the voice plays its note. A voice whose envelope has ended
    // is free for a new note, but still sounds while the fade of the note it took over runs
    // out: the fade never stops short, whatever the new note's envelope does.
    bool isActive() const { return env.stage != Envelope::Idle; }
    bool isSounding() const { return isActive() || fadeLeft >= 1; }
    void reset() { *this = Voice {}; }
};

} // namespace vemra
