#pragma once

#include "EngineConstants.h"
#include "Simd.h"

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

// A voice's pitch in semitones (69 is 440 Hz) is its steady pitch plus twice the LFO's value
// times its vibrato depth (the vibrato swings both ways), added in that order. The two parts
// are apart so that the LFO's sines of a whole run can be computed together after its other
// inputs. Both are given for lanes of voices: their keys, bend positions and wheels.
// A loaded tuning moves each key by its own offset from equal temperament, added to the key
// and octave first; without one the offset is 0 and adds exactly nothing.
template <int N>
VEMRA_INLINE simd::F64<N> steadySemitones (const PitchFrame& f, simd::F32<N> note, simd::F64<N> keyOffset, simd::F32<N> bendPosition)
{
    const simd::F32<N> keyAndOctave = note + 12.0f * (1.0f - f.octave);
    const simd::F32<N> bendSemitones = bendPosition * f.bendRange;
    return __builtin_convertvector (keyAndOctave, simd::F64<N>) + keyOffset + f.tuneSemitones + __builtin_convertvector (bendSemitones, simd::F64<N>);
}

// The wheel adds up to 0.4 semitones of vibrato.
template <int N>
VEMRA_INLINE simd::F64<N> vibratoDepth (const PitchFrame& f, simd::F32<N> modWheel)
{
    return 0.2 * __builtin_convertvector (modWheel, simd::F64<N>) + f.lfoVibrato;
}

} // namespace vemra
