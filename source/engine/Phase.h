#pragma once

#include <cmath>
#include <cstdint>

namespace vemra
{

// A phase in cycles, held as a 64-bit binary fraction. An addition wraps by itself, and a run
// of equal steps is one multiplication: ticks skipped in silence move the phase to exactly
// where the same ticks played one at a time would have moved it, at the cost of one tick. A
// double wrapped after every addition can only be moved on by repeating the additions, which
// was most of what a silent block cost.
struct Phase
{
    std::uint64_t fraction = 0;

    // The step of `cycles` per tick; only its fractional part counts.
    static std::uint64_t step (double cycles)
    {
        const double wrapped = cycles - std::floor (cycles);
        // Below 1 - 2^-53, so the product stays below 2^64 and converts exactly.
        return (std::uint64_t) (wrapped * 0x1p64);
    }

    void advance (std::uint64_t by) { fraction += by; }
    void advance (std::uint64_t by, int ticks) { fraction += by * (std::uint64_t) ticks; }

    // The phase in [0, 1), to double precision.
    double cycles() const { return (double) (fraction >> 11) * 0x1p-53; }

    bool operator== (const Phase&) const = default;
};

} // namespace vemra
