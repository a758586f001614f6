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

inline double limitCutoffHz (double hz, double sampleRate)
{
    if (hz < minCutoffHz)
        return minCutoffHz;
    return std::min ({ hz, maxCutoffPerRate * sampleRate, maxCutoffHz });
}

// The ladders of the sounding voices side by side, one lane per voice. Each part of a step
// runs across all lanes before the next part starts: the lanes' independent chains of
// dependent operations overlap, and the compiler pairs lanes in vector registers. A lane's
// arithmetic is exactly that of a single ladder.
struct LadderLanes
{
    using Lanes = std::array<double, numVoices>;

    // States of the four stages, first stage first.
    Lanes s1 {}, s2 {}, s3 {}, s4 {};

    // Per tick: G = g / (1 + g) with g the prewarped integrator gain, its powers, the
    // feedback k, the make-up gain 1 + 0.65 k and the loop's denominator 1 + k G^4.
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

    void setCutoff (int lane, double cutoffHz, float resonance, double sampleRate)
    {
        const auto j = (std::size_t) lane;
        const double g = std::tan (pi * cutoffHz / (oversampling * sampleRate));
        onePlusG[j] = 1.0 + g;
        G[j] = g / onePlusG[j];
        G2[j] = G[j] * G[j];
        G3[j] = G2[j] * G[j];
        k[j] = maxFeedback * (double) resonance;
        inputGain[j] = 1.0 + resonanceMakeUp * k[j];
        loopGain[j] = 1.0 + k[j] * (G3[j] * G[j]);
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
