#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace engineTest;

TEST (Engine, SkippedSilenceIsBitIdenticalToTheFullTicks)
{
    // Notes, then long silences in which the chorus line empties and the shortcut takes over;
    // parameter changes inside the silences (the glide must run before anything is skipped,
    // and may stop short of its target); notes again, which hear the LFO and chorus phases
    // that ran on while nothing sounded. Rendered in uneven blocks, with and without skipping.
    auto play = [] (bool skip)
    {
        Params p = vemra::presets()[8].values;   // "Noise Wash": LFO on the cutoff, chorus
        auto engine = preparedEngine (p);
        engine->skipSilence = skip;
        std::vector<float> out;
        std::array<float, 777> left {}, right {};
        auto run = [&] (int ticks)
        {
            for (int done = 0; done < ticks;)
            {
                const int n = std::min ({ ticks - done, (int) left.size(), 1 + done % 700 });
                engine->render (left.data(), right.data(), n);
                out.insert (out.end(), left.begin(), left.begin() + n);
                out.insert (out.end(), right.begin(), right.begin() + n);
                done += n;
            }
        };
        engine->noteOn (60, 0.9f, 0);
        engine->noteOn (67, 0.7f, 0);
        run (4000);
        engine->noteOff (60, 0);
        engine->noteOff (67, 0);
        run (48000);
        engine->params = vemra::presets()[3].values;   // "Analog Bass": cutoff 320 glides from 900
        run (30000);
        engine->noteOn (48, 1.0f, 0);
        run (9000);
        engine->noteOff (48, 0);
        engine->params[param::rate] = 7.0f;
        engine->params[param::chorus] = 0.9f;
        run (40000);
        engine->noteOn (52, 1.0f, 0);
        run (9000);
        if (skip)
            EXPECT_GT (engine->skippedTicks(), 20000u) << "the silences were skipped";
        return std::make_tuple (out, engine->lfoPhase, engine->chorus.phase, engine->chorus.mix, engine->smoothed);
    };
    const auto full = play (false);
    const auto skipped = play (true);
    const auto& a = std::get<0> (full);
    const auto& b = std::get<0> (skipped);
    ASSERT_EQ (a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (a[i]), std::bit_cast<std::uint32_t> (b[i])) << "value " << i;
    EXPECT_EQ (std::get<1> (full), std::get<1> (skipped));
    EXPECT_EQ (std::get<2> (full), std::get<2> (skipped));
    EXPECT_EQ (std::get<3> (full), std::get<3> (skipped));
    EXPECT_EQ (std::get<4> (full), std::get<4> (skipped));
}

TEST (Engine, ResetEqualsAFreshEngine)
{
    Params p = vemra::presets()[7].values;   // "Resonant Sweep"
    p[param::resonance] = 1.0f;
    p[param::drive] = 0.8f;
    auto used = preparedEngine (p);
    for (int note : { 30, 42, 54, 66, 78, 90, 102, 114, 45 })
        used->noteOn (note, 1.0f, 0);
    used->controller (0, 64, 127);
    used->bend[0] = 0.7f;
    used->controller (0, 1, 127);
    render (*used, 30000);
    used->allSoundOff();

    auto fresh = preparedEngine (p);
    auto sameInput = [] (vemra::Engine& e)
    {
        e.noteOn (60, 0.8f, 0);
        e.noteOn (63, 0.6f, 0);
        Render out = render (e, 4000);
        e.noteOff (60, 0);
        const Render tail = render (e, 8000);
        out.left.insert (out.left.end(), tail.left.begin(), tail.left.end());
        out.right.insert (out.right.end(), tail.right.begin(), tail.right.end());
        return out;
    };
    const auto a = sameInput (*used);
    const auto b = sameInput (*fresh);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (Engine, EndsInExactSilenceOnceReleasesAndTailsAreOver)
{
    // Denormal numbers are not flushed in this test program: decaying state must still end.
    for (const std::size_t program : { std::size_t { 7 }, std::size_t { 8 }, std::size_t { 10 } })
    {
        const auto& preset = vemra::presets()[program];
        SCOPED_TRACE (preset.name);
        auto engine = preparedEngine (preset.values);
        for (int note : { 48, 55, 62, 69 })
            engine->noteOn (note, 0.9f, 0);
        render (*engine, 24000);
        for (int note : { 48, 55, 62, 69 })
            engine->noteOff (note, 0);

        // The release, then 20 ms of chorus delay and the decimator's 17 ticks.
        const int releaseTicks = (int) std::ceil (preset.values[param::release] * 48.0) + 1;
        render (*engine, releaseTicks);
        for (const auto& voice : engine->voices)
            ASSERT_FALSE (voice.isActive());
        render (*engine, 20 * 48 + 17);
        const auto out = render (*engine, 48000);
        for (std::size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_EQ (out.left[i], 0.0f) << "tick " << i;
            ASSERT_EQ (out.right[i], 0.0f) << "tick " << i;
        }
    }
}

TEST (Engine, PitchIsTheSameAtEverySampleRate)
{
    // One engine prepared again for each rate, as a host does.
    auto engine = preparedEngine (testTone (param::saw, 0.3f));
    for (const double rate : { 44100.0, 48000.0, 96000.0, 44100.0 })
    {
        SCOPED_TRACE (rate);
        engine->prepare (rate);
        engine->noteOn (69, 1.0f, 0);
        const auto out = render (*engine, (int) rate);
        EXPECT_NEAR (testSupport::zeroCrossingHz (out.left, rate, (std::size_t) (0.1 * rate), out.left.size()), 440.0, 0.01);
    }
}

TEST (Engine, PreparationSetsTheRateAndAGlideOfSixMilliseconds)
{
    struct Case { double hostRate; double expectRate; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case c : { Case { 4000.0, 8000.0 }, Case { nan, 8000.0 }, Case { 44100.0, 44100.0 }, Case { 96000.0, 96000.0 } })
    {
        SCOPED_TRACE (c.hostRate);
        Params p = vemra::defaultParams();
        p[param::cutoff] = 20.0f;
        auto engine = preparedEngine (p, c.hostRate);
        EXPECT_EQ (engine->sampleRate, c.expectRate);
        EXPECT_EQ (engine->chorus.line.size(), (std::size_t) (0.1 * c.expectRate) + 2);
        EXPECT_EQ (engine->smoothed, engine->params);

        // One time constant of the glide: 1 - 1/e of the way.
        engine->params[param::cutoff] = 20000.0f;
        engine->params[param::octave] = 2.0f;
        engine->tick();
        EXPECT_EQ (engine->smoothed[param::octave], 2.0f) << "stepped rows jump";
        render (*engine, (int) std::lround (0.006 * c.expectRate) - 1);
        EXPECT_NEAR ((engine->smoothed[param::cutoff] - 20.0) / 19980.0, 1.0 - std::exp (-1.0), 2.0e-3);
    }
}

TEST (Engine, UnreadRowsChangeNothing)
{
    auto play = [] (float wave, float effect)
    {
        Params p = vemra::presets()[10].values;
        p[param::wave] = wave;
        p[param::effect] = effect;
        auto engine = preparedEngine (p);
        engine->noteOn (60, 0.8f, 0);
        engine->noteOn (67, 0.8f, 0);
        return render (*engine, 9600).left;
    };
    EXPECT_EQ (play (0.0f, 1.0f), play (1.0f, 3.0f));
}

TEST (Engine, EveryParameterAtItsLimitsKeepsTheOutputFiniteAndBounded)
{
    for (std::size_t row = 0; row < vemra::numParams; ++row)
        for (const bool high : { false, true })
        {
            SCOPED_TRACE (testing::Message() << vemra::specs[row].id << (high ? " at max" : " at min"));
            Params p = vemra::presets()[9].values;
            p[row] = high ? vemra::specs[row].maxValue : vemra::specs[row].minValue;
            auto engine = preparedEngine (p);
            for (int note : { 0, 40, 80, 127 })
                engine->noteOn (note, 1.0f, 0);
            const auto out = render (*engine, 4800);
            for (std::size_t i = 0; i < out.left.size(); ++i)
                ASSERT_TRUE (std::abs (out.left[i]) <= 1.0f && std::abs (out.right[i]) <= 1.0f) << "tick " << i;
        }
}

TEST (Engine, PlayingAllocatesNothing)
{
    auto engine = preparedEngine (vemra::presets()[1].values);
    int allocations = 0;
    {
        testSupport::ScopedAllocationCount count;
        for (int i = 0; i < 12; ++i)
            engine->noteOn (40 + 5 * i, 0.8f, i % 3);
        for (int i = 0; i < 2000; ++i)
            engine->tick();
        engine->controller (0, 64, 127);
        engine->controller (1, 1, 90);
        engine->noteOff (45, 0);
        engine->controller (0, 121, 0);
        engine->controller (2, 120, 0);
        engine->controller (1, 123, 0);
        for (int i = 0; i < 2000; ++i)
            engine->tick();
        engine->allSoundOff();
        engine->tick();
        allocations = count.count();
    }
    EXPECT_EQ (allocations, 0);
}
