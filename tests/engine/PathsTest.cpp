#include "EngineTestSupport.h"
#include "ReferenceEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The engine against the plain reference, and each instruction set's output against its
// recorded hash: the engine renders whole runs of ticks, as a host block does, so these play
// through render() in runs of many lengths.

using namespace engineTest;

namespace
{
    // A second of playing that reaches every path of the engine: chords, steals of held and
    // released voices, pitch bend and wheel, the pedal, the channel-mode messages, parameter
    // jumps that glide, the increment limit, very low notes and a full reset. `E` is the
    // engine or the reference; advance (n) plays the next n ticks.
    template <typename E, typename Advance>
    void playScript (E& e, Advance&& advance)
    {
        auto until = [&, now = 0] (int t) mutable
        {
            advance (t - now);
            now = t;
        };
        const int chord[] { 48, 55, 60, 64, 67, 72 };
        for (int i = 0; i < 6; ++i)
            e.noteOn (chord[i], 0.3f + 0.12f * (float) i, 0);
        until (2000);
        e.noteOn (76, 0.7f, 1);
        e.noteOn (79, 0.4f, 0);
        until (4000);
        e.noteOn (84, 1.0f, 0);   // all keys down: the oldest goes
        until (5000);
        e.noteOff (55, 0);
        e.noteOn (36, 0.9f, 0);   // takes the key that is up
        until (6000);
        e.bend[0] = 0.5f;
        e.controller (0, 1, 100);
        until (8000);
        e.controller (0, 64, 127);
        e.noteOff (60, 0);
        e.noteOff (64, 0);
        until (10000);
        e.params[vemra::param::cutoff] = std::min (e.params[vemra::param::cutoff] * 4.0f, 20000.0f);
        e.params[vemra::param::resonance] = 0.9f;
        e.params[vemra::param::chorus] = 0.8f;
        e.params[vemra::param::volume] = -3.0f;
        e.params[vemra::param::lfo] = 0.5f;
        until (12000);
        e.noteOn (60, 0.2f, 0);
        until (14000);
        e.controller (0, 64, 0);
        until (16000);
        e.bend[0] = -1.0f;
        e.controller (1, 123, 0);
        until (20000);
        e.controller (0, 121, 0);
        until (24000);
        e.controller (0, 123, 0);
        e.params[vemra::param::drive] = 0.7f;
        until (30000);
        e.params[vemra::param::octave] = 0.0f;
        e.params[vemra::param::bend] = 24.0f;
        e.bend[2] = 1.0f;
        e.noteOn (127, 1.0f, 2);
        until (32000);
        e.controller (2, 120, 0);
        until (34000);
        e.noteOn (0, 1.0f, 3);
        e.noteOn (1, 0.5f, 3);
        until (34100);
        e.noteOff (0, 3);
        e.noteOff (1, 3);
        until (40000);
        e.allSoundOff();
        e.noteOn (69, 0.8f, 0);
        until (48000);
    }

    // The script through render() in runs of these lengths in turn: a run of one tick, runs
    // shorter and longer than the voice kernel's chunk, and one that a block splits into many
    // chunks. Left and right of each tick side by side.
    std::vector<float> renderScript (vemra::Engine& engine)
    {
        constexpr int runs[] { 1, 7, 16, 17, 64, 511 };
        std::vector<float> out, left (511), right (511);
        std::size_t next = 0;
        playScript (engine, [&] (int ticks)
        {
            while (ticks > 0)
            {
                const int n = std::min (ticks, runs[next++ % std::size (runs)]);
                engine.render (left.data(), right.data(), n);
                for (int i = 0; i < n; ++i)
                {
                    out.push_back (left[(std::size_t) i]);
                    out.push_back (right[(std::size_t) i]);
                }
                ticks -= n;
            }
        });
        return out;
    }

    // The reference's renders, kept for the test of the next path.
    const std::vector<float>& renderReference (const Params& params, double rate)
    {
        static std::map<std::pair<Params, double>, std::vector<float>> rendered;
        auto& out = rendered[{ params, rate }];
        if (! out.empty())
            return out;
        reference::Engine ref;
        ref.params = params;
        ref.prepare (rate);
        playScript (ref, [&] (int ticks)
        {
            for (int i = 0; i < ticks; ++i)
            {
                const auto s = ref.tick();
                out.push_back (s[0]);
                out.push_back (s[1]);
            }
        });
        return out;
    }

    // Every factory program, and the resonant one at full resonance, just below the ladder's
    // self-oscillation, where a rounding difference inside the filter rings longest.
    std::vector<std::pair<std::string, Params>> programs()
    {
        std::vector<std::pair<std::string, Params>> all;
        for (const auto& preset : vemra::presets())
            all.emplace_back (preset.name, preset.values);
        all.emplace_back ("Resonant Sweep at full resonance", vemra::presets()[7].values);
        all.back().second[param::resonance] = 1.0f;
        return all;
    }

    using PathCase = vemra::simd::Target;

    std::unique_ptr<vemra::Engine> engineOn (vemra::simd::Path path)
    {
        auto engine = std::make_unique<vemra::Engine>();
        engine->useSimdPath (path);
        return engine;
    }

    class EveryPath : public testing::TestWithParam<PathCase>
    {
    protected:
        void SetUp() override
        {
            if (! vemra::simd::built (GetParam()))
                GTEST_SKIP() << "the " << GetParam().name << " path: not built for this processor family";
            if (! vemra::pathSupported (GetParam().path))
                GTEST_SKIP() << "the " << GetParam().name << " path: this processor lacks its instructions";
        }
    };

    std::string pathName (const testing::TestParamInfo<PathCase>& info) { return info.param.name; }
} // namespace

TEST_P (EveryPath, MatchesThePlainReferenceForEveryFactoryProgramAndRateInRunsOfEveryLength)
{
    // The engine computes its voices side by side in vector lanes, with its own exponentials
    // and tangents, reciprocals in the filter and a folded decimator sum, and takes a tick's
    // coefficients over from the tick before within a run; the largest difference from the
    // reference seen over all of this is 3.0e-8, one float rounding step at the output's
    // level (half a step at full scale), on every path. Every other program's engine first plays a chord at another rate and is prepared
    // again: nothing it keeps between ticks may carry the old rate over.
    constexpr double bound = 4.0e-8;
    int index = 0;
    double worstSeen = 0.0;
    for (const auto& [name, values] : programs())
        for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE (testing::Message() << name << " at " << rate << " Hz");
            const auto& expected = renderReference (values, rate);
            auto engine = engineOn (GetParam().path);
            engine->params = values;
            if (index++ % 2 == 0)
            {
                engine->prepare (rate == 96000.0 ? 44100.0 : 96000.0);
                for (int note : { 48, 55, 60, 64, 67, 72 })
                    engine->noteOn (note, 0.8f, 0);
                render (*engine, 2000);
            }
            engine->prepare (rate);
            const auto got = renderScript (*engine);
            ASSERT_EQ (got.size(), expected.size());
            double largest = 0.0, worst = 0.0;
            for (std::size_t i = 0; i < got.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (got[i])) << "sample " << i / 2;
                ASSERT_NEAR (got[i], expected[i], bound) << "sample " << i / 2 << (i % 2 == 0 ? " left" : " right");
                largest = std::max (largest, (double) std::abs (got[i]));
                worst = std::max (worst, (double) std::abs (got[i] - expected[i]));
            }
            EXPECT_GT (largest, 0.01) << "the program sounds";
            worstSeen = std::max (worstSeen, worst);
        }
    RecordProperty ("largestDifference", testing::PrintToString (worstSeen));
    std::printf ("largest difference from the reference on the %s path: %.3g\n", GetParam().name, worstSeen);
}

TEST_P (EveryPath, RendersTheRecordedOutputBitForBit)
{
    // Each path's output of every factory program playing the script at 48 kHz, hashed (FNV-1a
    // over the samples' 32-bit patterns). A change to the engine that moves any sample by any
    // amount changes the hash: a change meant to keep the sound must keep these, and one meant
    // to change it records the new ones here. The portable path is plain double arithmetic,
    // the same on every processor. The fused multiply-adds of the AVX2 and NEON paths (the
    // same arithmetic lane for lane) move no float output sample, so their hash is the
    // portable one; AVX-512's own hyperbolic tangent does.
    struct Recorded
    {
        const char* path;
        std::uint64_t hash;
    };
    constexpr Recorded recorded[] { { "avx512", 0xe109444f8f42e452ull }, { "avx2", 0xc568ad3fd1bcb9b7ull }, { "neon", 0xc568ad3fd1bcb9b7ull },
                                    { "portable", 0xc568ad3fd1bcb9b7ull } };

    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const auto& [name, values] : programs())
    {
        auto engine = engineOn (GetParam().path);
        engine->params = values;
        engine->prepare (48000.0);
        for (const float sample : renderScript (*engine))
        {
            hash ^= std::bit_cast<std::uint32_t> (sample);
            hash *= 0x100000001b3ull;
        }
    }
    const auto entry = std::find_if (std::begin (recorded), std::end (recorded), [] (const Recorded& r) { return std::string (r.path) == GetParam().name; });
    ASSERT_NE (entry, std::end (recorded));
    EXPECT_EQ (hash, entry->hash) << "the " << GetParam().name << " path's output changed: 0x" << std::hex << hash;
}

INSTANTIATE_TEST_SUITE_P (Paths, EveryPath, testing::ValuesIn (vemra::simd::targets), pathName);

TEST (Paths, AChosenPathIsTakenWhereTheProcessorRunsItAndOtherwiseTheFastestWithOneLine)
{
    using vemra::simd::Path;
    struct Case { const char* request; bool saysWhy; };
    const Case cases[] { { nullptr, false }, { "", false }, { "avx512", false }, { "avx2", false }, { "neon", false }, { "portable", false }, { "sse2", true }, { "AVX2", true } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.request == nullptr ? "(none)" : c.request);
        testing::internal::CaptureStderr();
        const Path got = vemra::chosenPath (c.request);
        const std::string said = testing::internal::GetCapturedStderr();
        const auto named = std::find_if (std::begin (vemra::simd::targets), std::end (vemra::simd::targets),
                                         [&] (const auto& t) { return c.request != nullptr && std::string (t.name) == c.request; });
        const bool runs = named != std::end (vemra::simd::targets) && vemra::pathSupported (named->path);
        EXPECT_EQ (got, runs ? named->path : vemra::fastestPath());
        const bool fellBack = c.saysWhy || (named != std::end (vemra::simd::targets) && ! runs);
        EXPECT_EQ (std::count (said.begin(), said.end(), '\n'), fellBack ? 1 : 0) << said;
    }
    EXPECT_EQ (vemra::chosenPath ("portable"), Path::portable);
}
