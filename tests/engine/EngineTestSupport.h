#pragma once

// A prepared engine with a render helper, and the parameter sets the engine tests start from.

#include "Engine.h"
#include "Presets.h"

#include <memory>
#include <vector>

namespace engineTest
{
    using Params = std::array<float, vemra::numParams>;
    namespace param = vemra::param;

    struct Render
    {
        std::vector<float> left, right;
    };

    inline std::unique_ptr<vemra::Engine> preparedEngine (const Params& params, double rate = 48000.0)
    {
        auto engine = std::make_unique<vemra::Engine>();
        engine->params = params;
        engine->prepare (rate);
        return engine;
    }

    inline Render render (vemra::Engine& engine, int ticks)
    {
        Render out;
        out.left.reserve ((std::size_t) ticks);
        out.right.reserve ((std::size_t) ticks);
        for (int i = 0; i < ticks; ++i)
        {
            const auto s = engine.tick();
            out.left.push_back (s.left);
            out.right.push_back (s.right);
        }
        return out;
    }

    // A plain test voice: one source (chosen by the test), full level from the first tick to
    // the key-up, the filter wide open with no modulation, no chorus, no drive, 0 dB. Key
    // follow is off, so the cutoff is the same for every note.
    inline Params testTone (int sourceRow, float level)
    {
        Params p = vemra::defaultParams();
        for (int row : { param::triangle, param::saw, param::square, param::sub1, param::sub2, param::noise })
            p[(std::size_t) row] = 0.0f;
        p[(std::size_t) sourceRow] = level;
        p[param::cutoff] = 20000.0f;
        p[param::resonance] = 0.0f;
        p[param::envAmount] = 0.0f;
        p[param::keyFollow] = 0.0f;
        p[param::attack] = 0.0f;
        p[param::sustain] = 1.0f;
        p[param::release] = 0.3f;
        p[param::drive] = 0.0f;
        p[param::chorus] = 0.0f;
        p[param::volume] = 0.0f;
        p[param::ampVelocity] = 0.0f;
        p[param::octave] = 1.0f;
        return p;
    }

    // The engine's level for one voice at full envelope with "ampVelocity" 0.
    constexpr double voiceLevel = 0.19;
} // namespace engineTest
