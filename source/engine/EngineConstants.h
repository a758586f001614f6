#pragma once

#include <numbers>

namespace vemra
{

constexpr int numVoices = 8;
constexpr int numChannels = 16;   // MIDI channels 0 to 15 inside the engine

// Four steps per tick leave the oscillators and the saturating filter room above the
// output band; the decimator removes that room before it can fold back as aliasing.
constexpr int oversampling = 4;

// Hosts below this rate would leave the filter, the chorus delays and the decimator's
// transition band with no usable audio range, so preparation raises the rate to it.
constexpr double minimumSampleRate = 8000.0;
constexpr double defaultSampleRate = 48000.0;

// A voice taken from a sounding note fades that note's last output out over this time
// instead of cutting it off.
constexpr double stealFadeSeconds = 0.004;

constexpr double pi = std::numbers::pi;
constexpr double twoPi = 2.0 * std::numbers::pi;

// x minus the largest integer not above x, in [0, 1). Written out rather than through
// std::floor so the per-step code stays free of library calls; the result is identical,
// since truncation toward zero equals floor for every x >= 0 and differs by one below.
inline double frac (double x)
{
    double whole = (double) (long long) x;
    if (whole > x)
        whole -= 1.0;
    return x - whole;
}

} // namespace vemra
