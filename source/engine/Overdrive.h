#pragma once

#include "FastMath.h"

namespace vemra
{

// Cross-fades the clean step sum with a saturated one that hardens as drive rises: drive 0
// passes the signal, drive 1 gives tanh(19 a). 19 puts one voice at full level (0.19) at an
// argument of 3.6, deep in saturation, so full drive audibly squares even a single note.
inline double overdrive (double a, double drive)
{
    if (drive == 0.0)
        return a;   // the saturated share is multiplied by 0: skipping it gives the same value
    return a * (1.0 - drive) + fastmath::tanh (a * (1.0 + 18.0 * drive)) * drive;
}

} // namespace vemra
