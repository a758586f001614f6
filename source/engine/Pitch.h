#pragma once

#include "EngineConstants.h"

#include <algorithm>
#include <cmath>

namespace vemra
{

// A voice's pitch for one tick: key, octave switch, master tune, pitch bend and vibrato from
// the LFO and the modulation wheel, turned into the main oscillator's phase advance per step.

// What the pitch of every voice shares in one tick.
struct PitchFrame
{
    float octave = 1.0f;          // 0 raises an octave, 1 leaves the note, 2 lowers an octave
    double tuneSemitones = 0.0;   // master tune: cents / 100
    float bendRange = 0.0f;       // semitones at full bend
    double twoLfo = 0.0;          // twice the LFO's value: the vibrato swings both ways
    double lfoVibrato = 0.0;      // the negative half of the LFO amount, up to 1 (2 semitones)
    double stepRate = 4.0 * 48000.0;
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

// The main oscillator's phase advance per step.
inline double oscillatorIncrement (double semitones, double stepRate)
{
    const double hz = 440.0 * std::exp2 ((semitones - 69.0) / 12.0);
    return std::min (hz / stepRate, maxIncrement);
}

// One voice's last increment with the pitch it came from: a note without vibrato or bend
// movement keeps its pitch, and reuses the increment instead of an exponential per tick.
struct IncrementCache
{
    double semitones = -1.0e9;
    double stepRate = 0.0;
    double increment = 0.0;

    double get (double semitonesNow, double stepRateNow)
    {
        if (semitonesNow != semitones || stepRateNow != stepRate)
        {
            semitones = semitonesNow;
            stepRate = stepRateNow;
            increment = oscillatorIncrement (semitonesNow, stepRateNow);
        }
        return increment;
    }
};

} // namespace vemra
