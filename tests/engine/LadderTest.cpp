#include "EngineTestSupport.h"
#include "ReferenceEngine.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

using namespace engineTest;

namespace
{
    constexpr double pi = std::numbers::pi;

    // A trapezoidal one-pole prewarped to fc has exactly the analogue gain at every frequency
    // mapped through tan: four of them give this, -3.01 dB each at the cutoff.
    double fourPoleGain (double cutoffHz, double hz, double stepRate)
    {
        const double r = std::tan (pi * hz / stepRate) / std::tan (pi * cutoffHz / stepRate);
        return 1.0 / ((1.0 + r * r) * (1.0 + r * r));
    }

    // The gain of a voice's filter at `toneHz`, measured through the engine: a triangle
    // (whose fundamental is 8/pi^2 of its peak) is bent to the tone, its level read at the
    // output and divided by what the voice gain and the decimator alone would give.
    double filterGain (Params p, int note, double toneHz, double rate)
    {
        constexpr float level = 0.02f;   // keeps the saturators linear
        p[param::triangle] = level;
        p[param::bend] = 24.0f;
        // The key sets the key follow; octave and bend move the tone to toneHz from there.
        const double above = 12.0 * std::log2 (toneHz / 440.0) + 69.0 - note;
        const double octaveShift = std::clamp (std::round (above / 24.0), 0.0, 1.0) * 12.0;
        p[param::octave] = (float) (1.0 - octaveShift / 12.0);
        auto engine = preparedEngine (p, rate);
        engine->bend[0] = (float) ((above - octaveShift) / 24.0);
        engine->noteOn (note, 1.0f, 0);
        const auto out = render (*engine, (int) (1.2 * rate));
        const auto length = (std::size_t) rate;
        const double measured = testSupport::amplitudeAt (out.left, toneHz, rate, out.left.size() - length, length);

        const auto taps = reference::decimatorTaps();
        std::complex<double> decimator;
        for (std::size_t k = 0; k < taps.size(); ++k)
            decimator += taps[k] * std::polar (1.0, -2.0 * pi * toneHz * (double) k / (4.0 * rate));
        const double unfiltered = voiceLevel * level * 8.0 / (pi * pi) * std::abs (decimator);
        return measured / unfiltered;
    }

    // The cutoff a voice's filter really has: the four-pole gain curve tells the cutoff that
    // produces the loss measured at the tone.
    double measuredCutoffHz (Params p, int note, double toneHz, double rate)
    {
        const double gain = filterGain (p, note, toneHz, rate);
        const double r = std::sqrt (1.0 / std::sqrt (gain) - 1.0);   // inverts fourPoleGain
        return 4.0 * rate / pi * std::atan (std::tan (pi * toneHz / (4.0 * rate)) / r);
    }

    Params openFilter (float cutoff, float envAmount, float keyFollow)
    {
        Params p = testTone (param::triangle, 0.0f);
        p[param::cutoff] = cutoff;
        p[param::envAmount] = envAmount;
        p[param::keyFollow] = keyFollow;
        return p;
    }
} // namespace

TEST (Ladder, SmallSignalGainFollowsTheResonanceMakeUp)
{
    // Far below the cutoff the ladder passes (1 + 0.65 k) / (1 + k), k = 3.95 * resonance.
    // Through the engine (a float bend, float output) the gain is measured to about 1e-4.
    for (const float resonance : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (resonance);
        const double k = 3.95 * resonance;
        Params p = openFilter (5000.0f, 0.0f, 0.0f);
        p[param::resonance] = resonance;
        EXPECT_NEAR (filterGain (p, 24, 20.0, 48000.0), (1.0 + 0.65 * k) / (1.0 + k), 2.0e-4);
    }
}

TEST (Ladder, WithoutResonanceItIsFourPrewarpedPoles)
{
    const double cutoff = 1000.0, rate = 48000.0;
    EXPECT_NEAR (testSupport::toDb (fourPoleGain (cutoff, cutoff, 4.0 * rate)), -12.04, 0.01);
    for (const double hz : { 250.0, 1000.0, 2000.0, 4000.0 })
    {
        SCOPED_TRACE (hz);
        EXPECT_NEAR (testSupport::toDb (filterGain (openFilter ((float) cutoff, 0.0f, 0.0f), 60, hz, rate)),
                     testSupport::toDb (fourPoleGain (cutoff, hz, 4.0 * rate)), 0.01);
    }
}

TEST (Ladder, SaturatorBoundsALoudInputWithoutResonance)
{
    // Every source at full level drives the saturator deep into its flat part: each step the
    // voice gives (the last of every tick) stays within the voice's level and comes within
    // 1 % of it.
    Params p = openFilter (20000.0f, 0.0f, 0.0f);
    for (int row : { param::triangle, param::saw, param::square, param::sub1, param::sub2, param::noise })
        p[(std::size_t) row] = 1.0f;
    auto engine = preparedEngine (p);
    engine->noteOn (36, 1.0f, 0);
    double largest = 0.0;
    for (int tick = 0; tick < 20000; ++tick)
    {
        engine->tick();
        for (const auto& voice : engine->voices)
            largest = std::max (largest, std::abs (voice.lastOut));
    }
    EXPECT_LE (largest, voiceLevel);
    EXPECT_GT (largest, 0.99 * voiceLevel);
}

TEST (Ladder, CutoffStaysWithinItsLimits)
{
    struct Case { const char* name; Params params; int note; double rate; double expectHz; };
    // Full envelope would open a 20 kHz cutoff by eight octaves; it stops at 20 kHz, or at
    // 0.43 times the rate where that is lower. A key three octaves down pulls a 20 Hz cutoff
    // to 2.5 Hz; it stops at 20 Hz.
    for (const Case& c : { Case { "20 kHz at 48 kHz", openFilter (20000.0f, 1.0f, 0.0f), 120, 48000.0, 20000.0 },
                           Case { "0.43 of 44.1 kHz", openFilter (20000.0f, 1.0f, 0.0f), 120, 44100.0, 18963.0 },
                           Case { "20 Hz floor", openFilter (20.0f, 0.0f, 3.0f), 24, 48000.0, 20.0 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (measuredCutoffHz (c.params, c.note, c.expectHz, c.rate) / c.expectHz, 1.0, 2.0e-3);
    }
}

TEST (Ladder, KeyFollowTracksTheKeyboardAroundMiddleC)
{
    struct Case { float keyFollow; int note; double expectHz; };
    // Mode 3 tracks an octave per octave, mode 1 a third of that, mode 0 not at all.
    for (const Case c : { Case { 3.0f, 72, 2000.0 }, Case { 3.0f, 48, 500.0 }, Case { 3.0f, 60, 1000.0 },
                          Case { 1.0f, 72, 1000.0 * std::pow (2.0, 1.0 / 3.0) }, Case { 2.0f, 48, 1000.0 * std::pow (2.0, -2.0 / 3.0) },
                          Case { 2.0f, 96, 1000.0 * std::pow (2.0, 2.0) },
                          Case { 0.0f, 72, 1000.0 }, Case { 0.0f, 48, 1000.0 } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.keyFollow << ", note " << c.note);
        EXPECT_NEAR (measuredCutoffHz (openFilter (1000.0f, 0.0f, c.keyFollow), c.note, c.expectHz, 48000.0) / c.expectHz, 1.0, 2.0e-3);
    }
}

TEST (Ladder, EnvelopeOpensTheCutoffByUpToEightOctaves)
{
    struct Case { float envAmount; float filterVelocity; float velocity; double octaves; };
    // Sustain 1 holds the envelope at 1; "filterVelocity" 1 scales the sweep with velocity.
    for (const Case c : { Case { 0.5f, 0.0f, 1.0f, 4.0 }, Case { 0.25f, 1.0f, 0.5f, 1.0 }, Case { 0.25f, 0.0f, 0.5f, 2.0 } })
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.envAmount << ", velocity " << c.velocity);
        Params p = openFilter (50.0f, c.envAmount, 0.0f);
        p[param::filterVelocity] = c.filterVelocity;
        p[param::triangle] = 0.02f;
        p[param::bend] = 24.0f;
        const double expectHz = 50.0 * std::pow (2.0, c.octaves);
        auto engine = preparedEngine (p);
        engine->bend[0] = (float) ((12.0 * std::log2 (expectHz / 440.0)) / 24.0);
        engine->noteOn (69, c.velocity, 0);
        const auto out = render (*engine, 57600);
        const double withVelocity = testSupport::amplitudeAt (out.left, expectHz, 48000.0, 9600, 48000);

        // The same tone at full velocity with the cutoff set to expectHz directly.
        Params q = openFilter ((float) expectHz, 0.0f, 0.0f);
        q[param::triangle] = 0.02f;
        q[param::bend] = 24.0f;
        auto direct = preparedEngine (q);
        direct->bend[0] = engine->bend[0];
        direct->noteOn (69, 1.0f, 0);
        const auto reference = render (*direct, 57600);
        EXPECT_NEAR (withVelocity / testSupport::amplitudeAt (reference.left, expectHz, 48000.0, 9600, 48000), 1.0, 1.0e-3);
    }
}

TEST (Ladder, AtFullResonanceItRingsAtTheCutoffAndDecays)
{
    // Noise excites the filter, then stops: what is left is the ladder's own ringing, which
    // at full resonance is its nearest pair of poles. For four trapezoidal one-poles (g the
    // prewarped tan per step) in a loop of gain k, those satisfy (1 + g) - (1 - g) / z =
    // c g (1 + 1 / z) for c a fourth root of -k: the pole z = (1 - g + c g) / (1 + g - c g)
    // nearest the unit circle gives the ring's frequency (its angle) and its decay per step
    // (its radius). Below self-oscillation the radius is under 1, so the ringing dies away.
    constexpr double pi = std::numbers::pi;
    for (const double rate : { 44100.0, 96000.0 })
        for (const double cutoff : { 250.0, 1000.0, 4000.0 })
        {
            SCOPED_TRACE (testing::Message() << cutoff << " Hz at " << rate);
            Params p = testTone (param::noise, 0.02f);   // quiet: the saturator stays linear
            p[param::cutoff] = (float) cutoff;
            p[param::resonance] = 1.0f;
            p[param::lfo] = 0.0f;
            auto engine = preparedEngine (p, rate);
            engine->noteOn (60, 1.0f, 0);
            render (*engine, (int) (0.1 * rate));
            engine->params[param::noise] = engine->smoothed[param::noise] = 0.0f;
            const auto ring = render (*engine, (int) (2.0 * rate)).left;

            const double stepRate = 4.0 * rate;
            const double g = std::tan (pi * cutoff / stepRate);
            std::complex<double> pole;
            for (int m = 0; m < 4; ++m)
            {
                const auto c = std::polar (std::pow (3.95, 0.25), pi / 4.0 + m * pi / 2.0);
                const auto z = (1.0 - g + c * g) / (1.0 + g - c * g);
                if (std::abs (z) > std::abs (pole))
                    pole = z;
            }
            const double ringHz = std::abs (std::arg (pole)) * stepRate / (2.0 * pi);
            EXPECT_NEAR (ringHz / cutoff, 1.0, 0.01) << "rings at the cutoff";

            // Windows of whole periods, the first after the other poles have died away.
            const auto period = rate / ringHz;
            const auto length = (std::size_t) std::lround (std::ceil (0.02 * rate / period) * period);
            auto rms = [&] (std::size_t start)
            {
                double sum = 0.0;
                for (std::size_t i = start; i < start + length; ++i)
                    sum += (double) ring[i] * ring[i];
                return std::sqrt (sum / (double) length);
            };
            const auto early = (std::size_t) (0.01 * rate), late = early + 4 * length;
            const double first = rms (early), second = rms (late);
            ASSERT_GT (first, 1.0e-4) << "it rings";
            EXPECT_NEAR (testSupport::zeroCrossingHz (ring, rate, early, late), ringHz, ringHz * 2.0e-3);
            const double decayPerTick = std::log (second / first) / (double) (late - early);
            EXPECT_NEAR (decayPerTick / (4.0 * std::log (std::abs (pole))), 1.0, 0.05) << "decays as its poles do";
            EXPECT_LT (std::abs (ring.back()), 1.0e-3 * first) << "dies away";
        }
}
