#include "OutputStage.h"

#include "EngineConstants.h"

namespace vemra
{

FirTaps buildDecimatorTaps()
{
    // Cutoff 0.225 of the step rate's Nyquist frequency: 0.45 times the output rate.
    constexpr double cutoff = 0.225;
    constexpr double span = firLength - 1;

    FirTaps taps {};
    double sum = 0.0;
    for (int i = 0; i < firLength; ++i)
    {
        const double window = 0.42 - 0.5 * std::cos (twoPi * i / span) + 0.08 * std::cos (2.0 * twoPi * i / span);
        const int offset = i - firCentre;
        const double sinc = offset == 0 ? cutoff : std::sin (cutoff * pi * offset) / (pi * offset);
        taps[(std::size_t) i] = window * sinc;
        sum += taps[(std::size_t) i];
    }
    for (double& tap : taps)
        tap /= sum;
    return taps;
}

} // namespace vemra
