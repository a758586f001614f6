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

    // How it is played, on top of its key: all 0 unless a way of playing asks for them.
    double glideOffset = 0.0;        // semitones the pitch still lies from the key's, moving to 0
    double glideStep = 0.0;          // semitones per tick of that move
    double unisonOffset = 0.0;       // semitones of this voice's place in the unison spread
    float levelScale = 1.0f;         // Unison shares the level among its voices
    float keyPressure = 0.0f;        // polyphonic key pressure, 0 to 1
    // What its channel's pressure, slide and note bend were while the key was down: a note
    // released keeps them, so that the next note's expression on the channel leaves it alone.
    float pressure = 0.0f;
    float slide = 0.0f;              // -1 to 1, 0 at controller value 64
    float noteBend = 0.0f;           // an MPE member channel's bend position, -1 to 1
    // A host's expressions of this one note (CLAP's note expressions; pressure goes to
    // keyPressure): the note's own tuning, slide and level on top of its channel's.
    float noteTuning = 0.0f;         // semitones
    float noteSlide = 0.0f;          // added to the channel's slide, -1 to 1
    float noteGain = 1.0f;           // amplitude factor, 0 to 4

    // The pitch it sounds in semitones, without bend and vibrato (69 is 440 Hz).
    double glidingPitch() const { return note + keyOffset + glideOffset; }

    // Active: the envelope runs and the voice plays its note. A voice whose envelope has ended
    // is free for a new note, but still sounds while the fade of the note it took over runs
    // out: the fade never stops short, whatever the new note's envelope does.
    bool isActive() const { return env.stage != Envelope::Idle; }
    bool isSounding() const { return isActive() || fadeLeft >= 1; }
    void reset() { *this = Voice {}; }
};

} // namespace vemra
