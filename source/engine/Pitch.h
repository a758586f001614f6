#pragma once

#include "EngineConstants.h"

namespace vemra
{

// A voice's pitch for one tick: key, octave switch, master tune, pitch bend and vibrato from
// the LFO and the modulation wheel. The voice kernel turns it into the main oscillator's
// phase advance per step, 440 * 2^((semitones - 69) / 12) / step rate.

// What the pitch of every voice shares in one tick.
struct PitchFrame
{
    float octave = 1.0f;          // 0 raises an octave, 1 leaves the note, 2 lowers an octave
    double tuneSemitones = 0.0;   // master tune: cents / 100
    float bendRange = 0.0f;       // semitones at full bend
    double twoLfo = 0.0;          // twice the LFO's value: the vibrato swings both ways
    double lfoVibrato = 0.0;      // the negative half of the LFO amount, up to 1 (2 semitones)
};

// Above 0.2 cycles per step (0.8 times the output rate) the correction residuals of
// neighbouring jumps would overlap; the pitch stops rising there instead.
constexpr double maxIncrement = 0.2;

// One voice's pitch in semitones (69 is 440 Hz); the wheel adds up to 0.4 semitones of vibrato.
inline double voiceSemitones (const PitchFrame& f, int note, float bendPosition, float modWheel)
{
    const float keyAndOctave = (float) note + 12.0f * (1.0f - f.octave);
    const float bendSemitones = bendPosition * f.bendRange;
    const double vibrato = f.twoLfo * (0.2 * (double) modWheel + f.lfoVibrato);
    return (double) keyAndOctave + f.tuneSemitones + (double) bendSemitones + vibrato;
}

} // namespace vemra
