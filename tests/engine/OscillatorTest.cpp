#include "EngineTestSupport.h"
#include "ReferenceEngine.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace engineTest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double pi = std::numbers::pi;

    // Frequency of a held note, read from the rendered output after the first 0.1 s.
    double measuredHz (const Params& params, int note, float bendPosition = 0.0f, double sampleRate = rate)
    {
        auto engine = preparedEngine (params, sampleRate);
        engine->bend[0] = bendPosition;
        engine->noteOn (note, 1.0f, 0);
        const auto out = render (*engine, (int) sampleRate);
        return testSupport::zeroCrossingHz (out.left, sampleRate, (std::size_t) (0.1 * sampleRate), out.left.size());
    }

    // Main-oscillator cycles per step, read from how far the master phase moves in one tick
    // (four steps of a quarter increment each).
    double measuredIncrement (Params params, int note, float bendPosition)
    {
        auto engine = preparedEngine (params);
        engine->bend[0] = bendPosition;
        engine->noteOn (note, 1.0f, 0);
        engine->tick();
        const double before = engine->voices[0].phase;
        engine->tick();
        const double moved = engine->voices[0].phase - before;
        return moved < 0.0 ? moved + 1.0 : moved;
    }
} // namespace

TEST (Oscillators, PitchFollowsNoteOctaveAndBend)
{
    struct Case { const char* name; float octave; float bendRange; float bendPosition; double expectHz; };
    // Note 69 at "octave" 1 is 440 Hz; full bend moves the pitch by the range.
    for (const Case c : { Case { "octave 1", 1.0f, 12.0f, 0.0f, 440.0 },
                          Case { "octave 0", 0.0f, 12.0f, 0.0f, 880.0 },
                          Case { "octave 2", 2.0f, 12.0f, 0.0f, 220.0 },
                          Case { "full bend up", 1.0f, 12.0f, 1.0f, 880.0 },
                          Case { "full bend down", 1.0f, 12.0f, -1.0f, 220.0 },
                          Case { "range 0", 1.0f, 0.0f, 1.0f, 440.0 },
                          Case { "half bend at 24", 1.0f, 24.0f, 0.5f, 880.0 } })
    {
        SCOPED_TRACE (c.name);
        Params p = testTone (param::triangle, 0.5f);
        p[param::octave] = c.octave;
        p[param::bend] = c.bendRange;
        // Zero crossings over 0.9 s read the frequency to far better than 0.01 Hz.
        EXPECT_NEAR (measuredHz (p, 69, c.bendPosition), c.expectHz, 0.01);
    }
}

TEST (Oscillators, MasterTuneMovesThePitchInCents)
{
    Params p = testTone (param::triangle, 0.5f);
    p[param::tune] = 100.0f;
    EXPECT_NEAR (measuredHz (p, 69), 440.0 * std::pow (2.0, 1.0 / 12.0), 0.01);
    p[param::tune] = -50.0f;
    EXPECT_NEAR (measuredHz (p, 69), 440.0 * std::pow (2.0, -0.5 / 12.0), 0.01);
}

TEST (Oscillators, IncrementStopsAtPointTwoCyclesPerStep)
{
    struct Case { const char* name; int note; float octave; float bendPosition; double expect; };
    const double note127Up = 440.0 * std::pow (2.0, (127 + 12 - 69) / 12.0) / (4.0 * rate);   // 0.131, under the limit
    for (const Case c : { Case { "note 69", 69, 1.0f, 0.0f, 440.0 / (4.0 * rate) },
                          Case { "note 127 an octave up", 127, 0.0f, 0.0f, note127Up },
                          Case { "and two more octaves of bend", 127, 0.0f, 1.0f, 0.2 } })
    {
        SCOPED_TRACE (c.name);
        Params p = testTone (param::saw, 0.5f);
        p[param::octave] = c.octave;
        p[param::bend] = 24.0f;
        EXPECT_NEAR (measuredIncrement (p, c.note, c.bendPosition), c.expect, 1.0e-12);
    }
}

TEST (Oscillators, SubSquaresRunOneAndTwoOctavesBelow)
{
    struct Case { int row; double expectHz; };
    for (const Case c : { Case { param::sub1, 220.0 }, Case { param::sub2, 110.0 }, Case { param::square, 440.0 } })
    {
        SCOPED_TRACE (vemra::specs[(std::size_t) c.row].id);
        EXPECT_NEAR (measuredHz (testTone (c.row, 0.5f), 69), c.expectHz, 0.01);
    }
}

TEST (Oscillators, TriangleTableHoldsEightOddHarmonics)
{
    const auto engine = std::make_unique<vemra::Engine>();
    const auto& table = engine->triangleTable;

    double peak = 0.0;   // (8 / pi^2) times the sum of 1 / k^2 over the odd k up to 15
    for (int k = 1; k <= 15; k += 2)
        peak += 1.0 / (k * k);
    peak *= 8.0 / (pi * pi);
    EXPECT_NEAR (peak, 0.9747, 1.0e-4);

    EXPECT_NEAR (table[2048], peak, 1.0e-6);
    EXPECT_NEAR (table[6144], -peak, 1.0e-6);
    for (std::size_t zero : { 0u, 4096u, 8192u })
        EXPECT_NEAR (table[zero], 0.0, 1.0e-6) << "entry " << zero;

    double largest = 0.0;
    for (float v : table)
        largest = std::max (largest, (double) std::abs (v));
    EXPECT_NEAR (largest, peak, 1.0e-6);

    // Every entry: the eight harmonics summed independently, in their own order.
    for (std::size_t i = 0; i < table.size(); i += 97)
    {
        double sum = 0.0;
        for (int k = 15; k >= 1; k -= 2)
            sum += (k % 4 == 1 ? 1.0 : -1.0) * std::sin (2.0 * pi * k * (double) i / 8192.0) / (k * k);
        ASSERT_NEAR (table[i], 8.0 / (pi * pi) * sum, 1.0e-6) << "entry " << i;
    }
}

TEST (Oscillators, ShapesHaveTheirClosedFormHarmonics)
{
    // Relative to its peak, the fundamental of a saw is 2/pi, of a square 4/pi, of the table
    // triangle 8/pi^2; a saw's n-th harmonic is 1/n of it, a square's odd ones 1/n, a
    // triangle's 1/n^2. A small level keeps the filter's saturator linear enough for the
    // weak harmonics, and up to 1.1 kHz the wide-open filter takes less than 0.03 dB.
    struct Harmonic { int n; double ratio; };
    struct Case { int row; double fundamental; std::vector<Harmonic> harmonics; };
    const double level = 0.005;
    const std::vector<Case> cases {
        { param::saw, 2.0 / pi, { { 2, 1.0 / 2.0 }, { 3, 1.0 / 3.0 }, { 4, 1.0 / 4.0 } } },
        { param::square, 4.0 / pi, { { 2, 0.0 }, { 3, 1.0 / 3.0 }, { 5, 1.0 / 5.0 } } },
        { param::triangle, 8.0 / (pi * pi), { { 2, 0.0 }, { 3, 1.0 / 9.0 }, { 5, 1.0 / 25.0 } } },
    };
    const double f0 = 220.0;   // note 57
    for (const auto& c : cases)
    {
        SCOPED_TRACE (vemra::specs[(std::size_t) c.row].id);
        auto engine = preparedEngine (testTone (c.row, (float) level));
        engine->noteOn (57, 1.0f, 0);
        const auto out = render (*engine, 24000);
        const auto at = [&] (double hz) { return testSupport::amplitudeAt (out.left, hz, rate, 4800, 16384); };

        const double fundamental = at (f0);
        EXPECT_NEAR (testSupport::toDb (fundamental / (voiceLevel * level * c.fundamental)), 0.0, 0.05);
        for (const Harmonic h : c.harmonics)
        {
            SCOPED_TRACE (h.n);
            if (h.ratio == 0.0)
                EXPECT_LT (testSupport::toDb (at (h.n * f0) / fundamental), -80.0);
            else
                EXPECT_NEAR (testSupport::toDb (at (h.n * f0) / fundamental), testSupport::toDb (h.ratio), 0.05);
        }
    }
}

namespace
{
    // The strongest component of a spectrum that is not a harmonic of f0, up to 16 kHz, in dB
    // relative to the fundamental. Above 16 kHz the decimator's transition band lets the
    // genuine sixth harmonic fold back for any oscillator, band-limited or not.
    double strongestSpurDb (const std::vector<float>& signal, double f0, double sampleRate)
    {
        constexpr std::size_t length = 32768;
        const auto db = testSupport::spectrumDb (signal, signal.size() - length, length);
        const double binHz = sampleRate / length;
        const double fundamentalDb = db[(std::size_t) std::lround (f0 / binHz)];
        double strongest = -300.0;
        for (std::size_t k = (std::size_t) (100.0 / binHz); k * binHz < 16000.0; ++k)
        {
            const double nearestHarmonic = std::max (1.0, std::round (k * binHz / f0)) * f0;
            if (std::abs (k * binHz - nearestHarmonic) > 12 * binHz)   // outside the window's main lobe
                strongest = std::max (strongest, db[k]);
        }
        return strongest - fundamentalDb;
    }
} // namespace

TEST (Oscillators, HighSawStaysFreeOfAliasing)
{
    // A saw near 4 kHz at 44.1 kHz: its harmonics 40 to 44, near the step rate, fold back
    // into the audio band unless the jumps are band-limited. The same measurement on a naive
    // saw at the step rate, decimated by the engine's own filter, shows what is at stake.
    constexpr double sampleRate = 44100.0;
    const int note = 107;
    const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);   // 3951 Hz

    auto engine = preparedEngine (testTone (param::saw, 0.5f), sampleRate);
    engine->noteOn (note, 1.0f, 0);
    const auto out = render (*engine, 40000);
    const double bandLimitedDb = strongestSpurDb (out.left, f0, sampleRate);

    const auto taps = reference::decimatorTaps();
    std::vector<double> steps (4 * 40000);
    for (std::size_t n = 0; n < steps.size(); ++n)
        steps[n] = 2.0 * reference::frac (f0 * (double) n / (4.0 * sampleRate)) - 1.0;
    std::vector<float> naive;
    for (std::size_t n = 64; n < steps.size(); n += 4)
    {
        double sum = 0.0;
        for (std::size_t k = 0; k < taps.size(); ++k)
            sum += taps[k] * steps[n - k];
        naive.push_back ((float) sum);
    }
    const double naiveDb = strongestSpurDb (naive, f0, sampleRate);

    constexpr double aliasFloorDb = -50.0;   // band-limited: about -63 dB; naive: about -33 dB
    EXPECT_LT (bandLimitedDb, aliasFloorDb);
    EXPECT_GT (naiveDb, aliasFloorDb);
}
