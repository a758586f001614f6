#include "TriangleTable.h"

#include "EngineConstants.h"

#include <cmath>

namespace vemra
{

TriangleTable buildTriangleTable()
{
    constexpr int highestHarmonic = 15;
    const double scale = 8.0 / (pi * pi);   // a triangle's fundamental relative to its peak

    TriangleTable table {};
    for (int i = 0; i <= triangleCycle; ++i)
    {
        double sum = 0.0;
        for (int k = 1; k <= highestHarmonic; k += 2)
        {
            const double sign = ((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0;
            sum += sign * std::sin (twoPi * k * i / triangleCycle) / (k * k);
        }
        table[(std::size_t) i] = (float) (scale * sum);
    }
    return table;
}

} // namespace vemra
