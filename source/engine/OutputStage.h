#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vemra
{

// What follows the voices: overdrive at the step rate, decimation to the tick rate, the
// chorus line, the main level and the limiter. Helpers only; the engine owns the state.

// 65 taps of a Blackman-windowed sinc with its cutoff at 0.45 times the output rate. The
// taps are symmetric, so the delay is 32 steps, exactly 8 ticks: the latency the plug-in
// reports. Normalised to sum to 1, so the decimator passes DC unchanged.
constexpr int firLength = 65;
constexpr int firCentre = (firLength - 1) / 2;
using FirTaps = std::array<double, firLength>;
FirTaps buildDecimatorTaps();

// Cross-fades the clean step sum with a saturated one that hardens as drive rises:
// drive 0 passes the signal, drive 1 gives tanh(19 a).
inline double overdrive (double a, double drive)
{
    if (drive == 0.0)
        return a;   // the saturated share is multiplied by 0: skipping it gives the same value
    return a * (1.0 - drive) + std::tanh (a * (1.0 + 18.0 * drive)) * drive;
}

// The decimator's input ring laid out twice in a row, so that the latest 65 steps always lie
// in one straight run, oldest first, and the sum needs no index wrapping. Slot i and slot
// i + 65 hold the same step; `write` is the ring's write index, the slot of the oldest step.
using DecimatorLine = std::array<double, 2 * firLength>;

inline void pushDecimatorLine (DecimatorLine& line, int write, double step)
{
    line[(std::size_t) write] = step;
    line[(std::size_t) write + firLength] = step;
}

// The taps in the order of the line: the first meets the oldest step, the last the newest.
inline FirTaps oldestFirst (const FirTaps& taps)
{
    FirTaps reversed {};
    for (std::size_t i = 0; i < taps.size(); ++i)
        reversed[i] = taps[taps.size() - 1 - i];
    return reversed;
}

// One output sample of the decimator: tap 0 on the newest step, tap 64 on the oldest, summed
// in four interleaved partial sums so that the additions do not wait for each other one by
// one; the compiler pairs them in vector registers.
inline double decimate (const FirTaps& tapsOldestFirst, const DecimatorLine& line, int write)
{
    const double* oldest = line.data() + write;
    std::array<double, 4> partial {};
    int k = 0;
    for (; k + 4 <= firLength; k += 4)
        for (int p = 0; p < 4; ++p)
            partial[(std::size_t) p] += tapsOldestFirst[(std::size_t) (k + p)] * oldest[k + p];
    double sum = (partial[0] + partial[1]) + (partial[2] + partial[3]);
    for (; k < firLength; ++k)
        sum += tapsOldestFirst[(std::size_t) k] * oldest[k];
    return sum;
}

// Chorus: one delay line at the tick rate read at two points whose delays sweep in
// quadrature between 14 - 6 d and 14 + 6 d ms at 0.31 Hz.
constexpr double chorusCentreSeconds = 0.014;
constexpr double chorusDepthSeconds = 0.006;     // at "chorus" 1
constexpr double chorusRateHz = 0.31;
constexpr double chorusWetShare = 0.55;          // at "chorus" 1: 45 % dry, 55 % delayed
constexpr double chorusLineSeconds = 0.1;        // five times the longest delay of 20 ms

// The line's sample `delay` ticks before `write`, linearly interpolated, rounded to float
// as the line stores floats. The delay is at least 8 ms, so the newest sample is never read.
inline double readChorus (const std::vector<float>& line, std::uint64_t write, double delay)
{
    const std::size_t size = line.size();
    double position = (double) write - delay;
    while (position < 0.0)
        position += (double) size;
    const std::size_t i = (std::size_t) position;
    const double t = position - (double) i;
    const std::size_t next = i + 1 == size ? 0 : i + 1;
    return (double) (float) ((double) line[i] * (1.0 - t) + (double) line[next] * t);
}

} // namespace vemra
