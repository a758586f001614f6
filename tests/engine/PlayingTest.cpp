#include "EngineTestSupport.h"
#include "AllocationCounter.h"
#include "Spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// The ways of playing, heard: pitch and level measured from the rendered audio against their
// closed forms (equal temperament, a linear glide in semitones, the documented velocity curve).

using namespace engineTest;
using vemra::voiceMode::poly, vemra::voiceMode::mono, vemra::voiceMode::legato, vemra::voiceMode::unison;

namespace
{
    constexpr double rate = 48000.0;

    double hzOf (double semitones) { return 440.0 * std::exp2 ((semitones - 69.0) / 12.0); }
    double semitonesOf (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }
    double cents (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }
    int ticksOf (double seconds) { return (int) std::lround (seconds * rate); }

    // A plain triangle, whose zero crossings give its pitch.
    Params triangleTone (int mode)
    {
        Params p = testTone (param::triangle, 1.0f);
        p[param::voiceMode] = (float) mode;
        return p;
    }

    // The frequency of the strongest component near `guessHz`: the peak of a windowed DFT
    // found by golden-section search, within a semitone either way.
    double peakHz (const std::vector<float>& signal, double guessHz, std::size_t start, std::size_t length)
    {
        double a = guessHz * std::exp2 (-1.0 / 12.0), b = guessHz * std::exp2 (1.0 / 12.0);
        // A coarse scan first, so that the search starts on the right lobe.
        double best = a, bestAmplitude = 0.0;
        for (int i = 0; i <= 200; ++i)
        {
            const double hz = a * std::pow (b / a, i / 200.0);
            const double amplitude = testSupport::amplitudeAt (signal, hz, rate, start, length);
            if (amplitude > bestAmplitude)
                bestAmplitude = amplitude, best = hz;
        }
        const double step = (b - a) / 200.0;
        a = best - step;
        b = best + step;
        const double g = (std::sqrt (5.0) - 1.0) / 2.0;
        for (int i = 0; i < 40; ++i)
        {
            const double c = b - g * (b - a), d = a + g * (b - a);
            if (testSupport::amplitudeAt (signal, c, rate, start, length) > testSupport::amplitudeAt (signal, d, rate, start, length))
                b = d;
            else
                a = c;
        }
        return 0.5 * (a + b);
    }

    // The pitch heard in the last `seconds` of a render.
    double pitchAtEnd (const Render& r, double seconds = 0.05)
    {
        return testSupport::zeroCrossingHz (r.left, rate, r.left.size() - (std::size_t) ticksOf (seconds), r.left.size());
    }
} // namespace

// -------------------------------------------------------------------------------------------
// Glide

namespace
{
    struct GlideCase
    {
        const char* name;
        int mode;
        int glideMode;
        bool holdFirst;   // the first key is still down when the second is pressed
    };

    std::string glideName (const testing::TestParamInfo<GlideCase>& info) { return info.param.name; }
    class Glide : public testing::TestWithParam<GlideCase> {};
} // namespace

// From key 57 to key 69 in 200 ms: the pitch measured in 10 ms windows lies on the straight line
// in semitones, whose slope gives the glide time within 2 %, and then stays on key 69.
TEST_P (Glide, MovesLinearlyInSemitonesAndArrivesInTheGlideTime)
{
    const GlideCase c = GetParam();
    constexpr double glideSeconds = 0.2;
    Params p = triangleTone (c.mode);
    p[param::glide] = (float) (glideSeconds * 1000.0);
    p[param::glideMode] = (float) c.glideMode;
    p[param::unisonDetune] = 0.0f;
    // The filter leaves little but the fundamental, so that the zero crossings of eight
    // unison voices at their different phases still come once a period.
    p[param::cutoff] = 250.0f;
    // In Poly the held first note sounds on beside the gliding one: at velocity 0.001 with the
    // level following velocity it is 60 dB down and leaves the zero crossings alone.
    p[param::ampVelocity] = 1.0f;
    auto engine = preparedEngine (p);

    engine->noteOn (57, c.mode == poly && c.holdFirst ? 0.001f : 1.0f, 0);
    render (*engine, ticksOf (0.1));
    if (! c.holdFirst)
        engine->noteOff (57, 0);
    engine->noteOn (69, 1.0f, 0);
    const Render r = render (*engine, ticksOf (0.4));

    // The pitch of every period from 20 ms to 180 ms, at the period's middle, between rising
    // zero crossings; the straight line through them gives the rate in semitones per second.
    // (The filter delays what is heard by a few milliseconds: the line's place in time is not
    // measured, its slope and straightness are.)
    std::vector<double> times, pitches;
    double previous = -1.0;
    for (std::size_t n = (std::size_t) ticksOf (0.02); n < (std::size_t) ticksOf (0.18); ++n)
    {
        const double a = r.left[n - 1], b = r.left[n];
        if (! (a < 0.0 && b >= 0.0))
            continue;
        const double at = (double) (n - 1) + a / (a - b);
        if (previous >= 0.0)
        {
            times.push_back (0.5 * (at + previous) / rate);
            pitches.push_back (semitonesOf (rate / (at - previous)));
        }
        previous = at;
    }
    ASSERT_GT (times.size(), 30u);
    double meanT = 0, meanP = 0;
    for (std::size_t i = 0; i < times.size(); ++i)
        meanT += times[i] / (double) times.size(), meanP += pitches[i] / (double) times.size();
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < times.size(); ++i)
        sxy += (times[i] - meanT) * (pitches[i] - meanP), sxx += (times[i] - meanT) * (times[i] - meanT);
    const double slope = sxy / sxx;   // semitones per second
    EXPECT_NEAR (12.0 / slope, glideSeconds, 0.02 * glideSeconds) << "the glide's time";
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR (pitches[i], meanP + slope * (times[i] - meanT), 0.05) << "straight in semitones, at " << times[i] << " s";
    const double settled = testSupport::zeroCrossingHz (r.left, rate, (std::size_t) ticksOf (0.22), (std::size_t) ticksOf (0.4));
    EXPECT_NEAR (cents (settled, 440.0), 0.0, 1.0);
}

// "Legato only" glides only from a key still held; a detached second note starts on its pitch.
TEST (Glide, LegatoOnlyLeavesADetachedNoteAlone)
{
    for (int mode : { poly, mono, legato, unison })
    {
        Params p = triangleTone (mode);
        p[param::glide] = 200.0f;
        p[param::glideMode] = (float) vemra::glideMode::legatoOnly;
        p[param::unisonDetune] = 0.0f;
        p[param::cutoff] = 250.0f;
        auto engine = preparedEngine (p);
        engine->noteOn (57, 1.0f, 0);
        render (*engine, ticksOf (0.1));
        engine->noteOff (57, 0);
        engine->noteOn (69, 1.0f, 0);
        const Render r = render (*engine, ticksOf (0.03));
        EXPECT_NEAR (cents (testSupport::zeroCrossingHz (r.left, rate, (std::size_t) ticksOf (0.01), r.left.size()), 440.0), 0.0, 1.0) << "mode " << mode;
    }
}

// A voice taken from a sounding note glides from the pitch that note sounded, not from the
// note played just before.
TEST (Glide, AStolenVoiceStartsFromThePitchItWasSounding)
{
    Params p = triangleTone (poly);
    p[param::glide] = 200.0f;
    p[param::ampVelocity] = 1.0f;
    auto engine = preparedEngine (p);
    // Key 45 and seven quiet notes of key 81 hold every voice; 45 is the oldest, 81 the last played.
    engine->noteOn (45, 1.0f, 0);
    for (int i = 1; i < vemra::numVoices; ++i)
        engine->noteOn (81, 0.001f, 0);
    render (*engine, ticksOf (0.3));
    for (int i = 0; i < vemra::numVoices; ++i)
        engine->noteOff (45, 0), engine->noteOff (81, 0);
    engine->noteOn (57, 1.0f, 0);   // takes the voice of key 45, the oldest, still releasing
    const Render r = render (*engine, ticksOf (0.1));
    // A quarter of the way through the glide the pitch is 45 + 12 / 4 = 48 (gliding from the
    // last note played it would be 81 - 24 / 4 = 75).
    const double at50 = testSupport::zeroCrossingHz (r.left, rate, (std::size_t) ticksOf (0.04), (std::size_t) ticksOf (0.06));
    EXPECT_NEAR (semitonesOf (at50), 48.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P (Modes, Glide,
                          testing::Values (GlideCase { "Poly_every_note_detached", poly, vemra::glideMode::everyNote, false },
                                           GlideCase { "Poly_legato_only_held", poly, vemra::glideMode::legatoOnly, true },
                                           GlideCase { "Mono_every_note_detached", mono, vemra::glideMode::everyNote, false },
                                           GlideCase { "Mono_legato_only_held", mono, vemra::glideMode::legatoOnly, true },
                                           GlideCase { "Legato_every_note_held", legato, vemra::glideMode::everyNote, true },
                                           GlideCase { "Legato_legato_only_held", legato, vemra::glideMode::legatoOnly, true },
                                           GlideCase { "Unison_every_note_detached", unison, vemra::glideMode::everyNote, false },
                                           GlideCase { "Unison_legato_only_held", unison, vemra::glideMode::legatoOnly, true }),
                          glideName);

// -------------------------------------------------------------------------------------------
// Mono, Legato and note priority

// The envelope: attack 50 ms, then down to a sustain of 0.25. A second key pressed while the
// first is held restarts it in Mono (the level climbs back to full: 4 times the sustain) and
// not in Legato (it stays at the sustain).
TEST (VoiceModes, MonoRestartsTheEnvelopeAndLegatoDoesNot)
{
    for (const int mode : { mono, legato })
    {
        Params p = triangleTone (mode);
        p[param::attack] = 50.0f;
        p[param::decay] = 30.0f;
        p[param::sustain] = 0.25f;
        auto engine = preparedEngine (p);
        engine->noteOn (69, 1.0f, 0);
        const Render first = render (*engine, ticksOf (0.5));
        const double sustained = testSupport::amplitudeAt (first.left, 440.0, rate, (std::size_t) ticksOf (0.4), (std::size_t) ticksOf (0.1));
        engine->noteOn (76, 1.0f, 0);
        const Render second = render (*engine, ticksOf (0.5));
        const double hz = hzOf (76);
        // The top of the restarted attack, in a 10 ms window ending where it peaks (50 ms).
        const double peak = testSupport::amplitudeAt (second.left, hz, rate, (std::size_t) ticksOf (0.04), (std::size_t) ticksOf (0.01));
        const double later = testSupport::amplitudeAt (second.left, hz, rate, (std::size_t) ticksOf (0.4), (std::size_t) ticksOf (0.1));
        if (mode == mono)
            EXPECT_GT (peak / sustained, 3.3) << "Mono restarts the envelope";
        else
            EXPECT_NEAR (peak / sustained, 1.0, 0.02) << "Legato goes on at the sustain";
        EXPECT_NEAR (later / sustained, 1.0, 0.02);
        EXPECT_EQ (engine->voices[1].env.stage, vemra::Envelope::Idle) << "one voice only";
    }
}

namespace
{
    struct KeyStep
    {
        bool press;
        int key;
        int heard;   // the key sounding afterwards; -1 for silence
    };

    struct PriorityCase
    {
        const char* name;
        int priority;
        std::vector<KeyStep> steps;
    };

    std::string priorityName (const testing::TestParamInfo<PriorityCase>& info) { return info.param.name; }
    class NotePriority : public testing::TestWithParam<PriorityCase> {};
} // namespace

TEST_P (NotePriority, PlaysTheKeyTheRulePicksAfterEveryPressAndRelease)
{
    const PriorityCase c = GetParam();
    Params p = triangleTone (mono);
    p[param::notePriority] = (float) c.priority;
    p[param::release] = 0.3f;
    auto engine = preparedEngine (p);
    int step = 0;
    for (const KeyStep& s : c.steps)
    {
        if (s.press)
            engine->noteOn (s.key, 1.0f, 0);
        else
            engine->noteOff (s.key, 0);
        const Render r = render (*engine, ticksOf (0.08));
        if (s.heard < 0)
            EXPECT_LT (std::abs (r.left.back()), 1e-6f) << "step " << step;
        else
            EXPECT_NEAR (cents (pitchAtEnd (r), hzOf (s.heard)), 0.0, 1.0) << "step " << step;
        ++step;
    }
}

INSTANTIATE_TEST_SUITE_P (Rules, NotePriority,
                          testing::Values (PriorityCase { "last", vemra::NoteStack::last,
                                                          { { true, 60, 60 }, { true, 64, 64 }, { true, 67, 67 }, { false, 67, 64 },
                                                            { false, 60, 64 }, { true, 62, 62 }, { false, 62, 64 }, { false, 64, -1 } } },
                                           PriorityCase { "lowest", vemra::NoteStack::lowest,
                                                          { { true, 64, 64 }, { true, 60, 60 }, { true, 67, 60 }, { false, 60, 64 },
                                                            { true, 62, 62 }, { false, 67, 62 }, { false, 62, 64 }, { false, 64, -1 } } },
                                           PriorityCase { "highest", vemra::NoteStack::highest,
                                                          { { true, 60, 60 }, { true, 67, 67 }, { true, 64, 67 }, { false, 67, 64 },
                                                            { true, 72, 72 }, { false, 60, 72 }, { false, 72, 64 }, { false, 64, -1 } } }),
                          priorityName);

// -------------------------------------------------------------------------------------------
// Unison

// Key 93 (1760 Hz) on all eight voices, 70 cents wide: eight partials at 10-cent steps from
// -35 to +35 cents, each found in the spectrum within 0.5 cent and of one level.
TEST (Unison, EightVoicesSpreadEvenlyOverTheDetune)
{
    Params p = triangleTone (unison);
    p[param::unisonDetune] = 70.0f;
    auto engine = preparedEngine (p);
    engine->noteOn (93, 1.0f, 0);
    const Render r = render (*engine, ticksOf (1.6));
    int sounding = 0;
    for (const auto& v : engine->voices)
        sounding += v.isActive() && v.note == 93;
    EXPECT_EQ (sounding, 8);

    const std::size_t start = (std::size_t) ticksOf (0.1), length = (std::size_t) ticksOf (1.5);
    std::vector<double> levels;
    for (int i = 0; i < 8; ++i)
    {
        const double offsetCents = 70.0 * (i / 7.0 - 0.5);
        const double expected = 1760.0 * std::exp2 (offsetCents / 1200.0);
        // Partials 10 cents (10 Hz) apart: the search looks within 3 cents.
        double a = expected * std::exp2 (-3.0 / 1200.0), b = expected * std::exp2 (3.0 / 1200.0);
        const double g = (std::sqrt (5.0) - 1.0) / 2.0;
        for (int k = 0; k < 30; ++k)
        {
            const double c = b - g * (b - a), d = a + g * (b - a);
            if (testSupport::amplitudeAt (r.left, c, rate, start, length) > testSupport::amplitudeAt (r.left, d, rate, start, length))
                b = d;
            else
                a = c;
        }
        const double found = 0.5 * (a + b);
        EXPECT_NEAR (cents (found, expected), 0.0, 0.5) << "partial " << i;
        levels.push_back (testSupport::amplitudeAt (r.left, found, rate, start, length));
    }
    for (double level : levels)
        EXPECT_NEAR (testSupport::toDb (level / levels[0]), 0.0, 1.0);
}

// -------------------------------------------------------------------------------------------
// Velocity

// With the level following velocity fully, the level at MIDI velocity v is (v / 127)^(3^c)
// of the level at 127, for curve c; the curve at 0 is today's response, v / 127.
TEST (Velocity, LevelsFollowTheDocumentedCurve)
{
    for (const float curve : { -1.0f, 0.0f, 0.6f })
    {
        std::vector<double> levels;
        for (const int v : { 127, 1, 32, 64, 100 })
        {
            Params p = triangleTone (poly);
            p[param::ampVelocity] = 1.0f;
            p[param::filterVelocity] = 0.0f;
            p[param::velocityCurve] = curve;
            p[param::volume] = -20.0f;   // the limiter's curve stays below 0.001 dB
            auto engine = preparedEngine (p);
            engine->noteOn (69, (float) v / 127.0f, 0);
            const Render r = render (*engine, ticksOf (0.2));
            const double level = testSupport::amplitudeAt (r.left, 440.0, rate, (std::size_t) ticksOf (0.1), (std::size_t) ticksOf (0.1));
            if (v == 127)
            {
                levels.push_back (level);
                continue;
            }
            const double expected = std::pow (v / 127.0, std::pow (3.0, (double) curve));
            EXPECT_NEAR (testSupport::toDb (level / levels[0]), testSupport::toDb (expected), 0.05) << "curve " << curve << ", velocity " << v;
        }
    }
}

// -------------------------------------------------------------------------------------------
// Pressure and slide

namespace
{
    // A saw under a 400 Hz cutoff with no key follow: the level of its 8th harmonic says where
    // the cutoff lies. Keys 45 and 51 (110 and 155.6 Hz) have no harmonics within 30 Hz of
    // each other's 8th; the output level is low enough for the limiter to be linear.
    Params sawUnderCutoff()
    {
        Params p = testTone (param::saw, 1.0f);
        p[param::cutoff] = 400.0f;
        p[param::volume] = -30.0f;
        return p;
    }

    double harmonicLevel (const Render& r, int key)
    {
        return testSupport::amplitudeAt (r.left, 8.0 * hzOf (key), rate, (std::size_t) ticksOf (0.2), (std::size_t) ticksOf (0.4));
    }

    // The 8th harmonic's level of `key` with the cutoff knob at `cutoffHz` and nothing pressed.
    double referenceLevel (int key, float cutoffHz)
    {
        Params p = sawUnderCutoff();
        p[param::cutoff] = cutoffHz;
        auto engine = preparedEngine (p);
        engine->noteOn (key, 1.0f, 0);
        return harmonicLevel (render (*engine, ticksOf (0.6)), key);
    }
} // namespace

namespace
{
    // Keys 45 (channel 0) and 51 (channel 1) held, pressure opening the cutoff by an octave and
    // slide closing it by half of one: what the per-note inputs act on.
    std::unique_ptr<vemra::Engine> twoExpressiveNotes()
    {
        Params p = sawUnderCutoff();
        p[param::pressureCutoff] = 1.0f;
        p[param::slideCutoff] = -0.5f;
        auto engine = preparedEngine (p);
        engine->noteOn (45, 1.0f, 0);
        engine->noteOn (51, 1.0f, 1);
        return engine;
    }
}

// Full pressure with "pressure to cutoff" at one octave sounds as the cutoff knob at twice its
// value; half of it as the knob at 2^0.5 times. Channel pressure reaches its channel's notes
// only, key pressure its own key only, slide (controller 74 at 127) its channel's.
TEST (Pressure, MovesTheCutoffOfItsOwnNotesOnly)
{
    struct Case
    {
        const char* name;
        void (*press) (vemra::Engine&);
        double octavesA, octavesB;   // the cutoff's move for key 45 on channel 0, key 51 on channel 1
    };
    const Case cases[] {
        { "channel pressure on channel 0", [] (vemra::Engine& e) { e.channelPressure (0, 1.0f); }, 1.0, 0.0 },
        { "half channel pressure on channel 1", [] (vemra::Engine& e) { e.channelPressure (1, 0.5f); }, 0.0, 0.5 },
        { "key pressure on key 51", [] (vemra::Engine& e) { e.keyPressure (51, 1, 1.0f); }, 0.0, 1.0 },
        { "key pressure on a key not held", [] (vemra::Engine& e) { e.keyPressure (50, 1, 1.0f); }, 0.0, 0.0 },
        { "slide up on channel 0", [] (vemra::Engine& e) { e.controller (0, 74, 127); }, -0.5, 0.0 },
        { "slide at rest", [] (vemra::Engine& e) { e.controller (1, 74, 64); }, 0.0, 0.0 },
    };
    for (const Case& c : cases)
    {
        auto engine = twoExpressiveNotes();
        c.press (*engine);
        const Render r = render (*engine, ticksOf (0.6));
        EXPECT_NEAR (testSupport::toDb (harmonicLevel (r, 45) / referenceLevel (45, 400.0f * (float) std::exp2 (c.octavesA))), 0.0, 0.1) << c.name;
        EXPECT_NEAR (testSupport::toDb (harmonicLevel (r, 51) / referenceLevel (51, 400.0f * (float) std::exp2 (c.octavesB))), 0.0, 0.1) << c.name;
    }
}

// Pressure after a note's release, or for a channel with no note, changes nothing that sounds.
TEST (Pressure, AfterTheReleaseChangesNothing)
{
    Params p = sawUnderCutoff();
    p[param::pressureCutoff] = 2.0f;
    p[param::release] = 2000.0f;
    auto plain = preparedEngine (p);
    auto pressed = preparedEngine (p);
    for (auto* e : { plain.get(), pressed.get() })
    {
        e->noteOn (45, 1.0f, 0);
        render (*e, 1000);
        e->noteOff (45, 0);
    }
    pressed->channelPressure (0, 1.0f);
    pressed->channelPressure (5, 1.0f);
    pressed->keyPressure (45, 0, 1.0f);
    pressed->controller (0, 74, 0);
    const Render a = render (*plain, 2000), b = render (*pressed, 2000);
    EXPECT_EQ (a.left, b.left);
}

// A host's expression of one note (CLAP's note expressions) reaches that note's voice only:
// pressure and brightness move its cutoff as key pressure and slide do, tuning its pitch,
// volume its level. A wildcard (-1) key or channel reaches every note that matches the rest,
// and an expression for a key that does not sound changes nothing.
TEST (NoteExpression, MovesItsOwnNoteOnly)
{
    using Kind = vemra::Engine::NoteExpression;
    struct Case
    {
        const char* name;
        Kind kind;
        int key, channel;
        float value;
        int soundsAtA;               // the key whose 8th harmonic key 45 on channel 0 then has
        double octavesA, octavesB;   // the cutoff's move for it, and for key 51 on channel 1
        double gainB;                // key 51's level
    };
    const Case cases[] {
        { "pressure on key 51", Kind::pressure, 51, 1, 1.0f, 45, 0.0, 1.0, 1.0 },
        { "pressure on key 45, any channel", Kind::pressure, 45, -1, 0.5f, 45, 0.5, 0.0, 1.0 },
        { "pressure on a key not sounding", Kind::pressure, 50, 1, 1.0f, 45, 0.0, 0.0, 1.0 },
        { "pressure on key 51 on another channel", Kind::pressure, 51, 0, 1.0f, 45, 0.0, 0.0, 1.0 },
        { "full brightness on key 45", Kind::brightness, 45, 0, 1.0f, 45, -0.5, 0.0, 1.0 },
        { "brightness at rest on every note", Kind::brightness, -1, -1, 0.5f, 45, 0.0, 0.0, 1.0 },
        { "tuning key 45 an octave up", Kind::tuning, 45, 0, 12.0f, 57, 0.0, 0.0, 1.0 },
        { "half the volume of key 51", Kind::volume, 51, 1, 0.5f, 45, 0.0, 0.0, 0.5 },
    };
    for (const Case& c : cases)
    {
        auto engine = twoExpressiveNotes();
        engine->noteExpression (c.kind, c.key, c.channel, c.value);
        const Render r = render (*engine, ticksOf (0.6));
        EXPECT_NEAR (testSupport::toDb (harmonicLevel (r, c.soundsAtA) / referenceLevel (c.soundsAtA, 400.0f * (float) std::exp2 (c.octavesA))), 0.0, 0.1) << c.name;
        EXPECT_NEAR (testSupport::toDb (harmonicLevel (r, 51) / (c.gainB * referenceLevel (51, 400.0f * (float) std::exp2 (c.octavesB)))), 0.0, 0.1) << c.name;
    }
}

// A new note starts without the expressions the last one had, in a voice of its own (Poly)
// and in the voice the last note played (Mono), which takes the new key without starting over.
TEST (NoteExpression, EndsWithItsNote)
{
    for (const int mode : { vemra::voiceMode::poly, vemra::voiceMode::mono })
    {
        Params p = sawUnderCutoff();
        p[param::voiceMode] = (float) mode;
        p[param::release] = 2000.0f;
        auto engine = preparedEngine (p);
        engine->noteOn (45, 1.0f, 0);
        engine->noteExpression (vemra::Engine::NoteExpression::tuning, 45, 0, 3.0f);
        engine->noteExpression (vemra::Engine::NoteExpression::brightness, 45, 0, 1.0f);
        engine->noteExpression (vemra::Engine::NoteExpression::volume, 45, 0, 2.0f);
        render (*engine, 1000);
        engine->noteOff (45, 0);
        engine->noteOn (47, 1.0f, 0);
        render (*engine, 100);
        for (const auto& voice : engine->voices)
            if (voice.isActive() && voice.note == 47)
            {
                EXPECT_EQ (voice.noteTuning, 0.0f) << "mode " << mode;
                EXPECT_EQ (voice.noteSlide, 0.0f) << "mode " << mode;
                EXPECT_EQ (voice.noteGain, 1.0f) << "mode " << mode;
            }
        EXPECT_TRUE (std::any_of (engine->voices.begin(), engine->voices.end(), [] (const auto& v) { return v.isActive() && v.note == 47; }));
    }
}

// -------------------------------------------------------------------------------------------
// MPE

namespace
{
    void rpn (vemra::Engine& e, int channel, int number, int value)
    {
        e.controller (channel, 101, number / 128);
        e.controller (channel, 100, number % 128);
        e.controller (channel, 6, value);
    }
} // namespace

TEST (Mpe, AConfigurationMessageSetsTheZonesAsMpeSays)
{
    auto engine = preparedEngine (vemra::defaultParams());
    EXPECT_FALSE (engine->mpeOn());
    rpn (*engine, 0, 6, 10);
    EXPECT_TRUE (engine->mpeOn());
    EXPECT_EQ (engine->mpeZones(), (vemra::Engine::MpeZones { 10, 0 }));
    rpn (*engine, 15, 6, 6);   // the newer upper zone shrinks the lower one
    EXPECT_EQ (engine->mpeZones(), (vemra::Engine::MpeZones { 8, 6 }));
    rpn (*engine, 0, 6, 15);   // a lower zone over every channel leaves no room for the upper
    EXPECT_EQ (engine->mpeZones(), (vemra::Engine::MpeZones { 15, 0 }));
    rpn (*engine, 0, 6, 0);    // no members: the zone is off, and with it MPE
    EXPECT_EQ (engine->mpeZones(), (vemra::Engine::MpeZones {}));
    EXPECT_FALSE (engine->mpeOn());
    rpn (*engine, 3, 6, 5);    // only a master channel configures
    EXPECT_FALSE (engine->mpeOn());
}

// Two notes on member channels 1 and 2, bent by +1/2 and -1/4 of the member range (48
// semitones), sound 24 semitones up and 12 down, each within 1 cent; the master channel's bend
// (range 12) moves both; RPN 0 on a member channel sets the member range.
TEST (Mpe, MemberBendsActOnTheirNotesAndTheMasterOnAll)
{
    Params p = triangleTone (poly);
    auto engine = preparedEngine (p);
    rpn (*engine, 0, 6, 15);
    engine->setBend (1, 0.5f);
    engine->setBend (2, -0.25f);
    engine->noteOn (50, 1.0f, 1);   // to 74
    engine->noteOn (79, 1.0f, 2);   // to 67
    const auto check = [&] (const char* when, double a, double b)
    {
        const Render r = render (*engine, ticksOf (1.0));
        const std::size_t start = (std::size_t) ticksOf (0.3), length = (std::size_t) ticksOf (0.7);
        EXPECT_NEAR (cents (peakHz (r.left, hzOf (a), start, length), hzOf (a)), 0.0, 1.0) << when;
        EXPECT_NEAR (cents (peakHz (r.left, hzOf (b), start, length), hzOf (b)), 0.0, 1.0) << when;
    };
    check ("member bends", 74.0, 67.0);
    engine->setBend (0, 0.25f);   // the master: a quarter of 12 semitones on every note
    check ("master bend", 77.0, 70.0);
    rpn (*engine, 1, 0, 24);      // member range 24, for every member: +1/2 is 12, -1/4 is -6
    EXPECT_EQ (engine->noteBendRange(), 24.0f);
    check ("member range 24", 65.0, 76.0);
}

// The master channel's pedal holds the notes of its zone, and only those.
TEST (Mpe, TheMastersPedalHoldsEveryNoteOfItsZone)
{
    auto engine = preparedEngine (vemra::defaultParams());
    rpn (*engine, 0, 6, 7);
    engine->controller (0, 64, 127);
    engine->noteOn (60, 1.0f, 3);
    engine->noteOn (64, 1.0f, 9);   // not a member of the zone (members 1 to 7)
    render (*engine, 100);
    engine->noteOff (60, 3);
    engine->noteOff (64, 9);
    EXPECT_NE (engine->voices[0].env.stage, vemra::Envelope::Release);
    EXPECT_EQ (engine->voices[1].env.stage, vemra::Envelope::Release);
    engine->controller (0, 64, 0);
    EXPECT_EQ (engine->voices[0].env.stage, vemra::Envelope::Release);
}

// Every way of playing on the audio thread: nothing allocates.
TEST (Playing, AllocatesNothing)
{
    int allocations = 0;
    for (const int mode : { poly, mono, legato, unison })
    {
        Params p = vemra::presets()[1].values;
        p[param::voiceMode] = (float) mode;
        p[param::glide] = 50.0f;
        p[param::velocityCurve] = 0.5f;
        p[param::pressureCutoff] = 1.0f;
        p[param::pressureVibrato] = 0.5f;
        p[param::slideCutoff] = 1.0f;
        auto engine = preparedEngine (p);
        const auto play = [&engine] (int ticks) { for (int k = 0; k < ticks; ++k) engine->tick(); };
        testSupport::ScopedAllocationCount count;
        rpn (*engine, 0, 6, 15);
        rpn (*engine, 3, 0, 24);
        for (int i = 0; i < 12; ++i)
        {
            engine->setBend (1 + i, 0.1f * (float) i - 0.5f);
            engine->noteOn (40 + 5 * i, 0.8f, 1 + i);
            engine->channelPressure (1 + i, 0.5f);
            engine->keyPressure (40 + 5 * i, 1 + i, 0.7f);
            engine->controller (1 + i, 74, 20 * i);
            play (200);
        }
        for (int i = 0; i < 12; ++i)
            engine->noteOff (40 + 5 * i, 1 + i);
        engine->setParam (param::voiceMode, (float) poly);
        play (2000);
        allocations += count.count();
    }
    EXPECT_EQ (allocations, 0);
}
