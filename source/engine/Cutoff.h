#pragma once

#include "EngineConstants.h"

#include <algorithm>
#include <cmath>

namespace vemra
{

// A voice's filter cutoff for one tick (the knob, the envelope scaled by velocity, the
// positive half of the LFO amount, the key) and the ladder coefficients it gives.

// The cutoff never drops below the lowest audible frequency and never rises above 20 kHz
// or 0.43 times the output rate: just inside the decimator's passband, which ends at 0.45
// times the output rate, so a resonant peak is never swept into its transition band.
constexpr double minCutoffHz = 20.0;
constexpr double maxCutoffHz = 20000.0;
constexpr double maxCutoffPerRate = 0.43;

// 3.95 keeps full resonance just below the ladder's self-oscillation at a feedback of 4.
constexpr double maxFeedback = 3.95;

// The input is raised by 1 + 0.65 k to make up most of the passband loss that resonance causes.
constexpr double resonanceMakeUp = 0.65;

// What the cutoff of every voice shares in one tick.
struct CutoffFrame
{
    double cutoffHz = 1000.0;      // the knob
    double lfoOctaves = 0.0;       // the sweep from the positive half of the LFO amount, up to 3 octaves
    float envelopeOctaves = 0.0f;  // at full envelope, up to 8
    double filterVelocity = 0.0;   // 0: the envelope sweep ignores velocity, 1: proportional to it
    float keyFollow = 0.0f;        // 0 to 3: thirds of an octave per octave of the keyboard
    double highestHz = maxCutoffHz;
};

// Key follow is centred on middle C; mode 3 tracks the keyboard an octave per octave.
constexpr int keyFollowCentre = 60;
constexpr double keyFollowSteps = 36.0;

// One voice's cutoff modulation in octaves for this tick, given its note, velocity and
// envelope level.
inline double cutoffOctaves (const CutoffFrame& f, int note, float velocity, float envelope)
{
    const float envelopeSweep = f.envelopeOctaves * envelope;
    const double velocityShare = f.filterVelocity * (double) velocity + 1.0 - f.filterVelocity;
    const float keySteps = (float) (note - keyFollowCentre) * f.keyFollow;
    return f.lfoOctaves + (double) envelopeSweep * velocityShare + (double) keySteps / keyFollowSteps;
}

inline double limitedCutoffHz (const CutoffFrame& f, double octaves)
{
    const double hz = f.cutoffHz * std::exp2 (octaves);
    return hz < minCutoffHz ? minCutoffHz : std::min (hz, f.highestHz);
}

// The per-tick coefficients of one ladder: G = g / (1 + g) with g the prewarped integrator
// gain, its powers, the feedback k, the make-up gain 1 + 0.65 k and the denominator of the
// solved feedback loop, 1 + k G^4.
struct LadderCoefficients
{
    double G = 0.0, G2 = 0.0, G3 = 0.0, onePlusG = 1.0, k = 0.0, inputGain = 1.0, loopGain = 1.0;
};

inline LadderCoefficients ladderCoefficients (double cutoffHz, float resonance, double sampleRate)
{
    LadderCoefficients c;
    const double g = std::tan (pi * cutoffHz / (oversampling * sampleRate));
    c.onePlusG = 1.0 + g;
    c.G = g / c.onePlusG;
    c.G2 = c.G * c.G;
    c.G3 = c.G2 * c.G;
    c.k = maxFeedback * (double) resonance;
    c.inputGain = 1.0 + resonanceMakeUp * c.k;
    c.loopGain = 1.0 + c.k * (c.G3 * c.G);
    return c;
}

} // namespace vemra
