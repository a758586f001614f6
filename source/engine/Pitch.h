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
    double lfoVibrato = 0.0;      // the negative half of the LFO amount, up to 1 (2 semitones)
};

// Above 0.2 cycles per step (0.8 times the output rate) the correction residuals of
// neighbouring jumps would overlap; the pitch stops rising there instead.
constexpr double maxIncrement = 0.2;

// One voice's pitch in semitones (69 is 440 Hz) is its steady pitch plus twice the LFO's value
// times its vibrato depth (the vibrato swings both ways), added in that order. The two parts
// are apart so that the LFO's sines of a whole run can be computed together after its other
// inputs.
inline double steadySemitones (const PitchFrame& f, int note, float bendPosition)
{
    const float keyAndOctave = (float) note + 12.0f * (1.0f - f.octave);
    const float bendSemitones = bendPosition * f.bendRange;
    return (double) keyAndOctave + f.tuneSemitones + (double) bendSemitones;
}

// The wheel adds up to 0.4 semitones of vibrato.
inline double vibratoDepth (const PitchFrame& f, float modWheel) { return 0.2 * (double) modWheel + f.lfoVibrato; }

} // namespace vemra
