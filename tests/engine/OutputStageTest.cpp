#include "EngineTestSupport.h"
#include "Decimator.h"
#include "Overdrive.h"
#include "ReferenceEngine.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

using namespace engineTest;

// The decimator's response from its taps, at frequencies given as fractions of the output rate
// (the step rate is four times that): flat through the audio band, the top octave's edge rolled
// off, and whatever would fold back below the output's Nyquist frequency held far down.
TEST (Decimator, PassesTheAudioBandAndStopsWhatWouldFoldBack)
{
    const auto engine = std::make_unique<vemra::Engine>();
    const auto& taps = engine->decimator.taps;

    double sum = 0.0;
    for (std::size_t i = 0; i < taps.size(); ++i)
    {
        EXPECT_EQ (taps[i], taps[taps.size() - 1 - i]) << "tap " << i << ": symmetric, so the phase is linear";
        sum += taps[i];
    }
    EXPECT_NEAR (sum, 1.0, 1.0e-14) << "DC passes unchanged";

    auto decibels = [&taps] (double ofOutputRate)
    {
        const double radians = vemra::twoPi * ofOutputRate / 4.0;
        double re = 0.0, im = 0.0;
        for (std::size_t k = 0; k < taps.size(); ++k)
        {
            re += taps[k] * std::cos (radians * (double) k);
            im += taps[k] * std::sin (radians * (double) k);
        }
        return 20.0 * std::log10 (std::hypot (re, im));
    };

    for (double f = 0.0; f <= 0.3; f += 0.005)
        EXPECT_NEAR (decibels (f), 0.0, 0.02) << f << " of the output rate";

    struct Point { double ofOutputRate, decibels, tolerance; };
    for (const auto& p : { Point { 0.40, -1.9, 0.05 }, Point { 20000.0 / 44100.0, -6.44, 0.05 }, Point { 0.55, -28.4, 0.2 } })
        EXPECT_NEAR (decibels (p.ofOutputRate), p.decibels, p.tolerance) << p.ofOutputRate << " of the output rate";

    // From 0.6 of the output rate up to the step rate's Nyquist frequency.
    for (double f = 0.6; f <= 2.0; f += 0.0025)
        EXPECT_LT (decibels (f), -55.0) << f << " of the output rate";
}

TEST (Decimator, ImpulseComesOutEightTicksLaterAndDcPassesUnchanged)
{
    // The engine hands the decimator a run's steps at once and then reads each tick's output
    // back; the outputs must not depend on how long the runs are.
    auto play = [] (const std::vector<double>& steps, int ticksPerRun)
    {
        vemra::Decimator decimator;
        decimator.reset();
        std::vector<double> out;
        const int ticks = (int) steps.size() / 4;
        for (int first = 0; first < ticks; first += ticksPerRun)
        {
            const int n = std::min (ticksPerRun, ticks - first);
            decimator.makeRoom (4 * n);
            for (int s = 0; s < 4 * n; ++s)
                decimator.append (steps[(std::size_t) (4 * first + s)]);
            for (int t = 0; t < n; ++t)
                out.push_back (decimator.output (4 * (n - 1 - t)));
        }
        return out;
    };
    const auto& taps = vemra::Decimator().taps;

    // An impulse in the last step of tick 0 meets tap 4t in tick t.
    std::vector<double> impulse (4 * 60, 0.0);
    impulse[3] = 1.0;
    // DC over 200 ticks.
    const std::vector<double> dc (4 * 200, 0.7);

    for (const int ticksPerRun : { 1, 5, vemra::chunkTicks })
    {
        SCOPED_TRACE (testing::Message() << ticksPerRun << " ticks per run");
        const auto out = play (impulse, ticksPerRun);
        for (std::size_t t = 0; t < out.size(); ++t)
            EXPECT_NEAR (out[t], t <= 16 ? taps[4 * t] : 0.0, 1.0e-15) << "tick " << t;
        EXPECT_EQ (std::max_element (out.begin(), out.end()) - out.begin(), 8);
        EXPECT_NEAR (out[8], 0.22502, 1.0e-5);

        EXPECT_NEAR (play (dc, ticksPerRun).back(), 0.7, 1.0e-14);
    }
}

namespace
{
    // Eight voices with every source at full level, full resonance and drive, at +6 dB.
    Params loudest()
    {
        Params p = vemra::defaultParams();
        for (int row : { param::triangle, param::saw, param::square, param::sub1, param::sub2, param::noise })
            p[(std::size_t) row] = 1.0f;
        p[param::resonance] = 1.0f;
        p[param::drive] = 1.0f;
        p[param::volume] = 6.0f;
        p[param::cutoff] = 20000.0f;
        p[param::sustain] = 1.0f;
        p[param::chorus] = 1.0f;
        return p;
    }
} // namespace

TEST (OutputStage, EightLoudVoicesStayWithinFullScale)
{
    for (const float drive : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (drive);
        Params p = loudest();
        p[param::drive] = drive;
        auto engine = preparedEngine (p);
        for (int i = 0; i < 8; ++i)
            engine->noteOn (24 + 7 * i, 1.0f, 0);
        const auto out = render (*engine, 24000);
        float largest = 0.0f;
        for (std::size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i]));
            largest = std::max ({ largest, std::abs (out.left[i]), std::abs (out.right[i]) });
        }
        EXPECT_LE (largest, 1.0f);
        EXPECT_GT (largest, 0.9f) << "loud enough to test the bound";
    }
}

TEST (OutputStage, WithoutChorusBothChannelsAreTheSame)
{
    Params p = vemra::presets()[3].values;   // "Analog Bass", with drive
    p[param::chorus] = 0.0f;
    auto engine = preparedEngine (p);
    engine->noteOn (40, 0.9f, 0);
    engine->noteOn (52, 0.6f, 0);
    const auto out = render (*engine, 12000);
    EXPECT_EQ (out.left, out.right);

    p[param::chorus] = 0.5f;
    engine = preparedEngine (p);
    engine->noteOn (40, 0.9f, 0);
    const auto wet = render (*engine, 12000);
    EXPECT_NE (wet.left, wet.right);
}

TEST (OutputStage, SilentBeforePreparationAndWithoutNotes)
{
    vemra::Engine unprepared;
    unprepared.noteOn (60, 1.0f, 0);
    for (int i = 0; i < 4800; ++i)
    {
        const auto s = unprepared.tick();
        ASSERT_EQ (s.left, 0.0f);
        ASSERT_EQ (s.right, 0.0f);
    }
    EXPECT_TRUE (unprepared.voices[0].isActive()) << "the voices still run";

    auto idle = preparedEngine (vemra::presets()[10].values);   // "Chorus Pulse"
    const auto out = render (*idle, 4800);
    for (std::size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.0f);
        ASSERT_EQ (out.right[i], 0.0f);
    }
}

TEST (OutputStage, MainLevelScalesByDecibels)
{
    struct Case { float volumeDb; double gain; };
    // A quiet tone, so that the limiter is linear even at +6 dB.
    auto level = [] (float volumeDb)
    {
        Params p = testTone (param::triangle, 0.01f);
        p[param::volume] = volumeDb;
        auto engine = preparedEngine (p);
        engine->noteOn (69, 1.0f, 0);
        const auto out = render (*engine, 14400);
        return testSupport::amplitudeAt (out.left, 440.0, 48000.0, 4800, 9600);
    };
    const double unity = level (0.0f);
    for (const Case c : { Case { -60.0f, 0.001 }, Case { -20.0f, 0.1 }, Case { 6.0f, 1.9953 } })
    {
        SCOPED_TRACE (c.volumeDb);
        EXPECT_NEAR (level (c.volumeDb) / unity, c.gain, c.gain * 1.0e-4);
    }
}

TEST (OutputStage, ChorusRepeatsAClickFiftyFivePercentStrongEightToTwentyMsLater)
{
    Params p = testTone (param::saw, 1.0f);
    p[param::cutoff] = 600.0f;   // a soft click: the delay line's interpolation keeps its top
    p[param::chorus] = 1.0f;
    p[param::volume] = -20.0f;   // keeps the limiter linear
    auto engine = preparedEngine (p);
    render (*engine, 24000);   // the wet share glides up to 0.55 in the meantime

    engine->noteOn (60, 1.0f, 0);   // a click: one tick of sound, then the shortest release
    engine->tick();
    engine->noteOff (60, 0);
    const auto out = render (*engine, 2400);

    constexpr double ms = 48.0;
    auto peak = [] (const std::vector<float>& x, std::size_t from, std::size_t to, std::size_t& at)
    {
        double largest = 0.0;
        for (std::size_t i = from; i < to; ++i)
            if (std::abs (x[i]) > largest)
            {
                largest = std::abs (x[i]);
                at = i;
            }
        return largest;
    };
    std::size_t dryAt = 0, leftAt = 0, rightAt = 0;
    const double dry = peak (out.left, 0, (std::size_t) (4 * ms), dryAt);
    const double left = peak (out.left, (std::size_t) (7 * ms), out.left.size(), leftAt);
    const double right = peak (out.right, (std::size_t) (7 * ms), out.right.size(), rightAt);

    // The dry path carries 45 %, the delayed one 55 %.
    EXPECT_NEAR (left / dry, 0.55 / 0.45, 0.02);
    EXPECT_NEAR (right / dry, 0.55 / 0.45, 0.02);
    for (const std::size_t at : { leftAt, rightAt })
    {
        EXPECT_GE ((double) (at - dryAt), 8 * ms);
        EXPECT_LE ((double) (at - dryAt), 20 * ms);
    }
    EXPECT_GT (std::abs ((double) leftAt - (double) rightAt), 0.5 * ms) << "the two delays differ";
}

// Rates a hair above a round figure make the centre delay a hair longer than a whole number of
// ticks; the read position then rounds to the line's end, which is its start. Once the line
// holds only ones, every read must give exactly one, with no read past the line.
TEST (OutputStage, ChorusReadsStayInsideTheLineAtEveryRate)
{
    const double rates[] { std::nextafter (48000.0, 1.0e6), std::nextafter (8000.0, 1.0e6), 44071.42857142858,
                           std::nextafter (96000.0, 1.0e6), 48000.0, 44100.0 };
    for (const double rate : rates)
        for (const float depth : { 0.0f, 1.0f })
        {
            vemra::Chorus chorus;
            chorus.prepare (rate);
            const std::size_t size = chorus.line.size();
            for (std::size_t i = 0; i < 3 * size; ++i)
            {
                double cycles;
                chorus.advanceSweep (1, &cycles);
                const auto wet = chorus.process (1.0, depth, 1.0f, std::sin (vemra::twoPi * cycles), std::cos (vemra::twoPi * cycles));
                if (i < size)
                    continue;
                ASSERT_EQ (wet.left, 1.0) << "rate " << rate << ", depth " << depth << ", tick " << i;
                ASSERT_EQ (wet.right, 1.0) << "rate " << rate << ", depth " << depth << ", tick " << i;
            }
        }
}

// Below a drive of 2^-54 the overdrive passes its input untouched, which the formula gives too:
// the skip must hold bit for bit at the drives a glide toward 0 leaves behind, for inputs of
// every size and sign, and must end where the formula starts to move the signal.
namespace
{
    // One step's overdrive as the engine takes it: the input itself where the drive is skipped.
    double overdrive (double a, double drive) { return vemra::overdriveSkips (drive) ? a : vemra::overdriveFormula (a, drive); }
}

TEST (OutputStage, OverdriveSkipsOnlyDrivesTheFormulaLeavesUnchanged)
{
    auto formula = [] (double a, double drive) { return vemra::overdriveFormula (a, drive); };
    const double inputs[] { 0.0, -0.0, 1.0e-300, -3.0e-17, 0.19, -0.7, 1.0, 3.25, -1.0e6 };
    for (const double drive : { 0.0, 2.0e-43, 2.9e-36, 0x1p-55, std::nextafter (0x1p-54, 0.0) })
        for (const double a : inputs)
        {
            const double skipped = overdrive (a, drive);
            EXPECT_EQ (std::bit_cast<std::uint64_t> (skipped), std::bit_cast<std::uint64_t> (formula (a, drive))) << "a " << a << ", drive " << drive;
        }
    // From 2^-54 on the formula runs, and a drive of 2^-40 already moves a signal of 1.
    EXPECT_EQ (overdrive (1.0, 0x1p-40), formula (1.0, 0x1p-40));
    EXPECT_NE (overdrive (1.0, 0x1p-40), 1.0);
}

// A run saturates its steps eight at a time; each lane must give what one step gives, bit
// for bit, at the drives of the factory programs and beyond.
TEST (OutputStage, OverdriveInLanesGivesWhatOneStepGives)
{
    using Eight = vemra::simd::F64<8>;
    const Eight inputs { 0.0, -0.0, 1.0e-300, -3.0e-17, 0.19, -0.7, 3.25, -1.0e6 };
    for (const double drive : { 0x1p-40, 0.001, 0.2, 0.36, 0.55, 1.0 })
    {
        const Eight lanes = vemra::overdriveFormula (inputs, Eight {} + drive);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (std::bit_cast<std::uint64_t> (lanes[i]), std::bit_cast<std::uint64_t> (overdrive (inputs[i], drive)))
                << "a " << inputs[i] << ", drive " << drive;
    }
}
