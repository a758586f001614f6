#pragma once

#include <array>

namespace vemra
{

// One cycle of the band-limited triangle, plus a guard entry equal to the start of the
// cycle so that interpolation at the last position never reads past the end.
constexpr int triangleCycle = 8192;
using TriangleTable = std::array<float, triangleCycle + 1>;

// The first eight odd harmonics of a triangle, (8 / pi^2) (-1)^((k-1)/2) sin(k x) / k^2 for
// k = 1, 3, ..., 15: the 15th of a 6.4 kHz note still lies below the step rate's Nyquist
// frequency at 48 kHz, and the higher ones, which would fold back first, are left out.
TriangleTable buildTriangleTable();

} // namespace vemra
