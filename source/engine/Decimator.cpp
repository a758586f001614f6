#include "Decimator.h"

#include "EngineConstants.h"

#include <cmath>

namespace vemra
{

FirTaps buildDecimatorTaps()
{
    // Cutoff 0.225 of the step rate's Nyquist frequency: 0.45 times the output rate.
    constexpr double cutoff = 0.225;
    constexpr double span = firLength - 1;

    // The first half and the centre from the formula, the second half mirrored, so that the
    // folded sum's pairs share one tap exactly.
    FirTaps taps {};
    for (int i = 0; i <= firCentre; ++i)
    {
        const double window = 0.42 - 0.5 * std::cos (twoPi * i / span) + 0.08 * std::cos (2.0 * twoPi * i / span);
        const int offset = i - firCentre;
        const double sinc = offset == 0 ? cutoff : std::sin (cutoff * pi * offset) / (pi * offset);
        taps[(std::size_t) i] = window * sinc;
        taps[(std::size_t) (firLength - 1 - i)] = taps[(std::size_t) i];
    }
    double sum = 0.0;
    for (const double tap : taps)
        sum += tap;
    for (double& tap : taps)
        tap /= sum;
    return taps;
}

} // namespace vemra
