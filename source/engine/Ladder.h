#pragma once

#include "EngineConstants.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vemra
{

// Four-pole resonant low-pass of the ladder type: four trapezoidal one-pole stages in the
// topology-preserving form, with the feedback loop solved for each step without delay and a
// hyperbolic tangent on the solved input, the voice's only nonlinearity. Runs once per step
// on the audio thread; its coefficients are set once per tick.

// The cutoff never drops below the lowest audible frequency and never rises above 20 kHz
// or 0.43 times the output rate, where the prewarped gain would steepen towards the pole
// of the tangent.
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

// One voice's last coefficients together with what they were computed from. A held note
// whose cutoff stands still (envelope at its sustain, no LFO sweep, knobs settled) reuses
// them instead of paying an exponential and a tangent every tick; they are a pure function
// of the key, so reusing them gives exactly what computing them again would.
struct LadderCoefficientCache
{
    double knobHz = -1.0;
    double octaves = 0.0;
    float resonance = -1.0f;
    double sampleRate = 0.0;
    LadderCoefficients coefficients;

    const LadderCoefficients& get (const CutoffFrame& f, double modulationOctaves, float resonanceNow, double rate)
    {
        if (f.cutoffHz != knobHz || modulationOctaves != octaves || resonanceNow != resonance || rate != sampleRate)
        {
            knobHz = f.cutoffHz;
            octaves = modulationOctaves;
            resonance = resonanceNow;
            sampleRate = rate;
            coefficients = ladderCoefficients (limitedCutoffHz (f, modulationOctaves), resonanceNow, rate);
        }
        return coefficients;
    }
};

// The ladders of the sounding voices side by side, one lane per voice. Each part of a step
// runs across all lanes before the next part starts: the lanes' independent chains of
// dependent operations overlap, and the compiler pairs lanes in vector registers. A lane's
// arithmetic is exactly that of a single ladder.
struct LadderLanes
{
    using Lanes = std::array<double, numVoices>;

    // States of the four stages, first stage first.
    Lanes s1 {}, s2 {}, s3 {}, s4 {};

    // Per tick: the coefficients of each lane, as in LadderCoefficients.
    Lanes G {}, G2 {}, G3 {}, onePlusG {}, k {}, inputGain {}, loopGain {};

    void load (int lane, const std::array<double, 4>& states)
    {
        s1[(std::size_t) lane] = states[0];
        s2[(std::size_t) lane] = states[1];
        s3[(std::size_t) lane] = states[2];
        s4[(std::size_t) lane] = states[3];
    }

    std::array<double, 4> stored (int lane) const
    {
        const auto j = (std::size_t) lane;
        return { s1[j], s2[j], s3[j], s4[j] };
    }

    void set (int lane, const LadderCoefficients& c)
    {
        const auto j = (std::size_t) lane;
        G[j] = c.G;
        G2[j] = c.G2;
        G3[j] = c.G3;
        onePlusG[j] = c.onePlusG;
        k[j] = c.k;
        inputGain[j] = c.inputGain;
        loopGain[j] = c.loopGain;
    }

    // The argument of each lane's saturator for its input x: `free` is what the fourth stage
    // gives with no input this step, and u = x' - k (G^4 u + free) is solved for u.
    void drives (const Lanes& x, Lanes& out, int count) const
    {
        for (std::size_t j = 0; j < (std::size_t) count; ++j)
        {
            const double free = (G3[j] * s1[j] + G2[j] * s2[j] + G[j] * s3[j] + s4[j]) / onePlusG[j];
            out[j] = (x[j] * inputGain[j] - k[j] * free) / loopGain[j];
        }
    }

    // The four stages driven by the saturated inputs u; out receives the fourth stage's output.
    void stages (const Lanes& u, Lanes& out, int count)
    {
        for (std::size_t j = 0; j < (std::size_t) count; ++j)
        {
            double v = (u[j] - s1[j]) * G[j];
            const double y1 = v + s1[j];
            s1[j] = y1 + v;
            v = (y1 - s2[j]) * G[j];
            const double y2 = v + s2[j];
            s2[j] = y2 + v;
            v = (y2 - s3[j]) * G[j];
            const double y3 = v + s3[j];
            s3[j] = y3 + v;
            v = (y3 - s4[j]) * G[j];
            const double y4 = v + s4[j];
            s4[j] = y4 + v;
            out[j] = y4;
        }
    }
};

} // namespace vemra
