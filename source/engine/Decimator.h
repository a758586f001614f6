#pragma once

#include "Simd.h"

#include <array>
#include <cstddef>

namespace vemra
{

// 65 taps of a Blackman-windowed sinc with its cutoff at 0.45 times the output rate. The
// taps are symmetric, so the delay is 32 steps, exactly 8 ticks: the latency the plug-in
// reports. Normalised to sum to 1, so the decimator passes DC unchanged.
constexpr int firLength = 65;
constexpr int firCentre = (firLength - 1) / 2;
using FirTaps = std::array<double, firLength>;
FirTaps buildDecimatorTaps();

// The decimation filter from the step rate to the output rate: takes the four steps of a
// tick and gives one output sample from the latest 65. The steps lie in one straight line
// that slides along a buffer, written once each; when the buffer is full the latest 64 move
// back to its start, so the sum never wraps. The taps' symmetry halves the products.
class Decimator
{
public:
    // Tap k meets the step k steps before the newest.
    const FirTaps taps = buildDecimatorTaps();

    void reset()
    {
        line.fill (0.0);
        end = firLength;
        zeroRun = firLength;
    }

    // Room for `count` more steps behind the latest 64 (count at most lineLength - 64), so
    // that the outputs of all their ticks can be read after they are all in.
    void makeRoom (int count)
    {
        if (end + (std::size_t) count > line.size())
        {
            for (std::size_t i = 0; i + 1 < firLength; ++i)
                line[i] = line[end - (firLength - 1) + i];
            end = firLength - 1;
        }
    }

    // Adds a step after makeRoom made room for it.
    void append (double step)
    {
        line[end++] = step;
        zeroRun = step == 0.0 ? (zeroRun < firLength ? zeroRun + 1 : zeroRun) : 0;
    }

    // The output sample for the 65 steps that were the latest `back` steps ago (steps appended
    // since makeRoom), in four interleaved partial sums. Partial sum p takes the pairs of taps
    // k + p, k a multiple of 4: the four sums are the four lanes of one vector, and the newer
    // half of each group of pairs is the older half read backwards.
    double output (int back) const
    {
        using Four = simd::F64<4>;
        using Lanes = const simd::F64InPlace<4>*;
        const double* oldest = line.data() + end - (std::size_t) back - firLength;
        const double* newest = line.data() + end - (std::size_t) back - 1;
        Four partial {};
        for (int k = 0; k < firCentre; k += 4)
        {
            const Four newer = *reinterpret_cast<Lanes> (newest - (k + 3));
            const Four older = *reinterpret_cast<Lanes> (oldest + k);
            const Four tap = *reinterpret_cast<Lanes> (taps.data() + k);
            partial += tap * (__builtin_shufflevector (newer, newer, 3, 2, 1, 0) + older);
        }
        return ((partial[0] + partial[1]) + (partial[2] + partial[3])) + taps[firCentre] * oldest[firCentre];
    }

    // True when the latest 65 steps are all 0: the output is then exactly 0 until a step
    // that is not arrives.
    bool holdsOnlyZeros() const { return zeroRun >= firLength; }

    static constexpr std::size_t lineLength = 4 * firLength;

private:
    std::array<double, lineLength> line {};
    std::size_t end = firLength;
    std::size_t zeroRun = firLength;
};

static_assert (firCentre % 4 == 0, "the folded sum runs in groups of four taps");

} // namespace vemra
