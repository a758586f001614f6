#pragma once

#include "ParamSpecs.h"

#include <array>

namespace vemra
{

struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

// Placeholder with the engine's public interface; the sound engine replaces it.
class Engine
{
public:
    std::array<float, numParams> params = defaultParams();
    std::array<float, numParams> smoothed = defaultParams();
    std::array<float, 16> bend {};
    double sampleRate = 48000.0;

    void prepare (double hostRate) { sampleRate = hostRate < 8000.0 || ! (hostRate == hostRate) ? 8000.0 : hostRate; smoothed = params; }
    void noteOn (int, float, int) {}
    void noteOff (int, int) {}
    void controller (int, int, int) {}
    void allSoundOff() {}
    StereoSample tick() { return {}; }
};

} // namespace vemra
