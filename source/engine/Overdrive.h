#pragma once

#include "FastMath.h"

namespace vemra
{

// Cross-fades the clean step sum with a saturated one that hardens as drive rises: drive 0
// passes the signal, drive 1 gives tanh(19 a). 19 puts one voice at full level (0.19) at an
// argument of 3.6, deep in saturation, so full drive audibly squares even a single note.
//
// Below a drive of 2^-54 the result is exactly a, so the saturation is skipped: 1 - d rounds
// to 1, and the saturated share, at most |a| (1 + 18 d) d < |a| 2^-53, is under half a unit in
// the last place of a (with the sign of a, so a zero keeps its sign too). A glide toward 0 in
// single precision stops short at such a drive (about 2e-43, or 3e-36 with denormals flushed)
// after a program without overdrive is chosen. For a double or for lanes of them (a lane mask).
template <typename T>
VEMRA_INLINE auto overdriveSkips (T drive) { return (drive >= 0.0) & (drive < 0x1p-54); }

// The formula itself, for a double or for lanes of them (the same operations either way).
template <typename T>
VEMRA_INLINE T overdriveFormula (T a, T drive)
{
    return a * (1.0 - drive) + fastmath::tanh (a * (1.0 + 18.0 * drive)) * drive;
}

} // namespace vemra
