#pragma once

#include "Cutoff.h"
#include "EngineConstants.h"

#include <array>

namespace vemra
{

// Four-pole resonant low-pass of the ladder type: four trapezoidal one-pole stages in the
// topology-preserving form, with the feedback loop solved for each step without delay and a
// hyperbolic tangent on the solved input, the voice's only nonlinearity. Runs once per step
// on the audio thread; its coefficients (Cutoff.h) are set once per tick.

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
