#pragma once

#include "EngineConstants.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace vemra
{

// The six sources of a voice, all locked to one master phase and computed once per step:
// the table triangle, the saw and the three squares with their jumps band-limited, and
// white noise. Plain functions on the voice's phase and noise state; never allocate.

// One cycle of the band-limited triangle, plus a guard entry equal to the start of the
// cycle so that interpolation at the last position never reads past the end.
constexpr int triangleCycle = 8192;
using TriangleTable = std::array<float, triangleCycle + 1>;

// The first eight odd harmonics of a triangle, (8 / pi^2) (-1)^((k-1)/2) sin(k x) / k^2 for
// k = 1, 3, ..., 15: the 15th of a 6.4 kHz note still lies below the step rate's Nyquist
// frequency at 48 kHz, and the higher ones, which would fold back first, are left out.
TriangleTable buildTriangleTable();

// The two-sample polynomial residual of a unit jump at phase 0, for phase t and increment w:
// subtracting it (saw) or adding it (square) rounds off the jump so its harmonics fall away
// instead of folding back from the oversampled Nyquist frequency.
inline double blepResidual (double t, double w)
{
    if (t < w)
    {
        const double u = t / w;
        return 2.0 * u - u * u - 1.0;
    }
    if (t > 1.0 - w)
    {
        const double u = (t - 1.0) / w;
        return u * u + 2.0 * u + 1.0;
    }
    return 0.0;
}

// A 50 % square, high in the first half of the cycle, band-limited at both jumps.
inline double bandLimitedSquare (double t, double w)
{
    return (t < 0.5 ? 1.0 : -1.0) + blepResidual (t, w) - blepResidual (wrapCycle (t - 0.5), w);
}

// Mixer levels of the six sources, from the smoothed parameter rows.
struct MixLevels
{
    double triangle = 0.0;
    double saw = 0.0;
    double square = 0.0;
    double sub1 = 0.0;
    double sub2 = 0.0;
    double noise = 0.0;
};

// 32-bit xorshift (13, 17, 5): three shifts per step for white noise that never repeats
// within a note in practice.
inline std::uint32_t nextNoise (std::uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// 2^-31 maps the generator's 32 bits onto [-1, 1).
constexpr double noiseScale = 1.0 / 2147483648.0;

inline double triangleAt (const TriangleTable& table, double main)
{
    const double position = main * triangleCycle;
    const int index = (int) position;
    const double t = position - index;
    const double low = table[(std::size_t) index];
    return low + ((double) table[(std::size_t) index + 1] - low) * t;
}

inline double whiteNoise (std::uint32_t& noise)
{
    noise = nextNoise (noise);
    return (double) noise * noiseScale - 1.0;
}

inline double weightedMix (const MixLevels& levels, double triangle, double saw, double square,
                           double sub1, double sub2, double noise)
{
    return triangle * levels.triangle + saw * levels.saw + square * levels.square
           + sub1 * levels.sub1 + sub2 * levels.sub2 + noise * levels.noise;
}

// One step of a voice's oscillator group: the weighted mix of its six sources at the master
// phase P (two octaves below the main oscillator), then P advances. All six come from the
// one accumulator, so the sub squares change sign exactly where the main phase wraps.
// N = frac(2P) and M = frac(4P) are taken by doubling and wrapping once each: every
// operation on the way is exact, so they equal the fractional parts of 2P and 4P bit for bit.
inline double oscillatorStep (double& phase, std::uint32_t& noise, double increment,
                              const MixLevels& levels, const TriangleTable& table)
{
    const double subOctave = wrapCycle (2.0 * phase);
    const double main = wrapCycle (2.0 * subOctave);
    const double mix = weightedMix (levels, triangleAt (table, main),
                                    2.0 * main - 1.0 - blepResidual (main, increment),
                                    bandLimitedSquare (main, increment),
                                    bandLimitedSquare (subOctave, increment * 0.5),
                                    bandLimitedSquare (phase, increment * 0.25),
                                    whiteNoise (noise));
    phase = wrapCycle (phase + increment * 0.25);
    return mix;
}

// Whether a square of phase t and increment w per step stays at least 2w away from its
// jumps at 0, 0.5 and 1 during the four steps of a tick. The margin of w dwarfs the rounding
// of the phase sums (about 1e-15), so every correction residual of the tick is exactly 0.
inline bool clearOfJumps (double t, double w)
{
    constexpr double smallestMargin = 1.0e-9;
    const double halfCyclePosition = t < 0.5 ? t : t - 0.5;
    return w >= smallestMargin && halfCyclePosition >= 2.0 * w && halfCyclePosition + 5.0 * w <= 0.5;
}

// The mixes of the four steps of one tick. Most ticks are far from every jump of the saw and
// the squares; there the residuals are exactly 0, the shapes are their plain values, and the
// result is the same as the general step's, without its comparisons. A source at level 0
// adds only a signed zero to the sum, which leaves its value alone, so it is not computed.
inline void oscillatorTick (double& phase, std::uint32_t& noise, double increment, const MixLevels& levels,
                            const TriangleTable& table, std::array<double, oversampling>& mixes)
{
    const double subOctave = wrapCycle (2.0 * phase);
    const double main = wrapCycle (2.0 * subOctave);
    const bool clear = clearOfJumps (main, increment) && clearOfJumps (subOctave, increment * 0.5)
                       && clearOfJumps (phase, increment * 0.25);
    if (! clear)
    {
        for (double& mix : mixes)
            mix = oscillatorStep (phase, noise, increment, levels, table);
        return;
    }

    // No jump and no half-cycle crossing lies within the tick, so the squares keep their
    // signs, and the phases only ever need one wrap downwards.
    // Levels and state live in locals: the stores to the mixes could otherwise alias them.
    const double triangleLevel = levels.triangle, sawLevel = levels.saw, noiseLevel = levels.noise;
    const double square = (main < 0.5 ? 1.0 : -1.0) * levels.square;
    const double sub1 = (subOctave < 0.5 ? 1.0 : -1.0) * levels.sub1;
    const double sub2 = (phase < 0.5 ? 1.0 : -1.0) * levels.sub2;
    const double quarterIncrement = increment * 0.25;
    double p = phase;
    std::uint32_t x = noise;
    for (double& mix : mixes)
    {
        const double n = 2.0 * p >= 1.0 ? 2.0 * p - 1.0 : 2.0 * p;
        const double m = 2.0 * n >= 1.0 ? 2.0 * n - 1.0 : 2.0 * n;
        double sum = triangleLevel != 0.0 ? triangleAt (table, m) * triangleLevel : 0.0;
        sum += (2.0 * m - 1.0) * sawLevel;
        sum += square;
        sum += sub1;
        sum += sub2;
        x = nextNoise (x);
        if (noiseLevel != 0.0)
            sum += ((double) x * noiseScale - 1.0) * noiseLevel;
        mix = sum;
        p = p + quarterIncrement >= 1.0 ? p + quarterIncrement - 1.0 : p + quarterIncrement;
    }
    phase = p;
    noise = x;
}

} // namespace vemra
