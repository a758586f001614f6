#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace engineTest;
using vemra::Envelope;

namespace
{
    // An engine at 48 kHz with long envelope stages, so that released voices are still
    // releasing and held ones still sounding while a test looks at them.
    class Voices : public testing::Test
    {
    protected:
        void SetUp() override
        {
            Params p = vemra::defaultParams();
            p[param::release] = 2000.0f;
            p[param::sustain] = 0.5f;
            engine = preparedEngine (p);
        }

        void play (int ticks) { render (*engine, ticks); }

        void playEight (int channel = 0)
        {
            for (int i = 0; i < 8; ++i)
            {
                engine->noteOn (60 + i, 0.8f, channel);
                play (10);
            }
        }

        int voiceOf (int note) const
        {
            for (int i = 0; i < vemra::numVoices; ++i)
                if (engine->voices[(std::size_t) i].note == note && engine->voices[(std::size_t) i].isActive())
                    return i;
            return -1;
        }

        std::unique_ptr<vemra::Engine> engine;
    };
} // namespace

TEST_F (Voices, NinthHeldNoteStealsTheOldest)
{
    playEight();
    engine->noteOn (80, 0.8f, 0);
    EXPECT_EQ (voiceOf (80), 0);
    EXPECT_EQ (voiceOf (60), -1);
    EXPECT_EQ (engine->voices[0].serial, 9u);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ (voiceOf (60 + i), i);

    // The next steal takes the next oldest.
    engine->noteOn (81, 0.8f, 0);
    EXPECT_EQ (voiceOf (81), 1);
}

TEST_F (Voices, AKeyAlreadyUpIsStolenBeforeOlderHeldKeys)
{
    playEight();
    engine->noteOff (65, 0);   // voice 5, younger than voices 0 to 4
    play (10);
    ASSERT_EQ (engine->voices[5].env.stage, Envelope::Release);
    engine->noteOn (80, 0.8f, 0);
    EXPECT_EQ (voiceOf (80), 5);
}

TEST_F (Voices, PedalHeldAndReleasingVoicesAreStolenByAgeAlike)
{
    struct Case { const char* name; int releasedVoice; int pedalHeldVoice; int expectVoice; };
    // Voice i plays note 60 + i; even voices on channel 0, odd ones on channel 1, whose
    // pedal is down. Of the two keys let go, the older is stolen, whichever way it sounds on.
    for (const Case c : { Case { "releasing is older", 2, 5, 2 }, Case { "pedal-held is older", 6, 1, 1 } })
    {
        SCOPED_TRACE (c.name);
        SetUp();
        engine->controller (1, 64, 127);
        for (int i = 0; i < 8; ++i)
        {
            engine->noteOn (60 + i, 0.8f, i % 2);
            play (10);
        }
        engine->noteOff (60 + c.releasedVoice, 0);
        engine->noteOff (60 + c.pedalHeldVoice, 1);
        play (10);
        ASSERT_EQ (engine->voices[(std::size_t) c.releasedVoice].env.stage, Envelope::Release);
        ASSERT_NE (engine->voices[(std::size_t) c.pedalHeldVoice].env.stage, Envelope::Release);

        engine->noteOn (90, 0.8f, 0);
        EXPECT_EQ (voiceOf (90), c.expectVoice);
    }
}

TEST_F (Voices, SameKeyTwiceSoundsOnTwoVoicesAndOneNoteOffReleasesBoth)
{
    engine->noteOn (60, 0.8f, 0);
    play (100);
    engine->noteOn (60, 0.5f, 0);
    ASSERT_TRUE (engine->voices[0].isActive());
    ASSERT_TRUE (engine->voices[1].isActive());
    EXPECT_EQ (engine->voices[1].note, 60);
    EXPECT_NE (engine->voices[0].env.stage, Envelope::Release);

    engine->noteOff (60, 0);
    EXPECT_EQ (engine->voices[0].env.stage, Envelope::Release);
    EXPECT_EQ (engine->voices[1].env.stage, Envelope::Release);
}

TEST_F (Voices, NoteOffReleasesOnlyItsOwnChannel)
{
    engine->noteOn (60, 0.8f, 3);
    play (10);
    engine->noteOff (60, 2);
    EXPECT_TRUE (engine->voices[0].gate);
    engine->noteOff (60, 3);
    EXPECT_FALSE (engine->voices[0].gate);
    EXPECT_EQ (engine->voices[0].env.stage, Envelope::Release);
}

TEST_F (Voices, VelocityZeroIsANoteOffAndAboveOneIsOne)
{
    engine->noteOn (60, 1.7f, 0);
    EXPECT_EQ (engine->voices[0].velocity, 1.0f);
    play (10);
    engine->noteOn (60, 0.0f, 0);
    EXPECT_EQ (engine->voices[0].env.stage, Envelope::Release);
    EXPECT_FALSE (engine->voices[1].isActive());
    EXPECT_EQ (engine->noteCounter, 1u);
}

TEST_F (Voices, OutOfRangeNoteOnsChangeNothing)
{
    struct Case { const char* name; int note; float velocity; int channel; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    engine->noteOn (60, 0.8f, 0);
    play (10);
    for (const Case c : { Case { "NaN velocity", 61, nan, 0 }, Case { "infinite velocity", 61, inf, 0 },
                          Case { "negative infinity", 60, -inf, 0 }, Case { "note 128", 128, 0.8f, 0 },
                          Case { "note -1", -1, 0.8f, 0 }, Case { "channel 16", 61, 0.8f, 16 },
                          Case { "channel -1", 61, 0.8f, -1 } })
    {
        SCOPED_TRACE (c.name);
        engine->noteOn (c.note, c.velocity, c.channel);
        EXPECT_EQ (engine->noteCounter, 1u);
        EXPECT_FALSE (engine->voices[1].isActive());
        EXPECT_TRUE (engine->voices[0].gate);
        EXPECT_EQ (engine->voices[0].env.stage, Envelope::Decay);
    }
    engine->noteOff (60, 16);
    engine->noteOff (60, -1);
    EXPECT_TRUE (engine->voices[0].gate);
}

TEST_F (Voices, AfterAllSoundOffNotesStartFromTheSameSeeds)
{
    playEight();
    engine->allSoundOff();
    for (const auto& voice : engine->voices)
        EXPECT_FALSE (voice.isActive());

    engine->noteOn (64, 0.8f, 0);
    const auto& first = engine->voices[0];
    EXPECT_EQ (first.serial, 1u);
    EXPECT_EQ (first.noiseState, 1234664u + 64u);
    EXPECT_DOUBLE_EQ (first.phase, 0.61803398875);
    EXPECT_EQ (first.fadeLeft, 192);   // 4 ms at 48 kHz
    EXPECT_EQ (first.fadeFrom, 0.0);   // nothing sounded on it since the reset

    engine->noteOn (67, 0.8f, 0);
    EXPECT_EQ (engine->voices[1].serial, 2u);
    EXPECT_EQ (engine->voices[1].noiseState, 2u * 97u + 67u + 1234567u);
    EXPECT_NEAR (engine->voices[1].phase, 2.0 * 0.61803398875 - 1.0, 1.0e-15);
}

TEST (VoiceSteal, FadeCarriesTheStolenNoteOverWithoutAStep)
{
    // A loud low square on voice 0 and seven nearly silent voices; the ninth note takes
    // voice 0 while its square sits on a plateau, far from an edge, at full level.
    Params p = testTone (param::sub2, 1.0f);
    p[param::cutoff] = 2000.0f;
    p[param::attack] = 200.0f;      // the new note stays quiet: only the fade carries the level
    p[param::ampVelocity] = 1.0f;
    auto engine = preparedEngine (p);
    engine->noteOn (36, 1.0f, 0);
    for (int i = 1; i < 8; ++i)
        engine->noteOn (40 + i, 0.001f, 0);
    render (*engine, 12000);
    for (int guard = 0; guard < 48000 && std::abs (engine->voices[0].phase - 0.25) > 0.02; ++guard)
        engine->tick();
    const double before = engine->voices[0].lastOut;
    ASSERT_GT (std::abs (before), 0.1);   // without the fade the output would drop this much at once

    const auto lead = render (*engine, 1);
    engine->noteOn (90, 1.0f, 0);
    ASSERT_EQ (engine->voices[0].note, 90);
    const auto after = render (*engine, 300);

    double largestStep = std::abs (after.left[0] - lead.left[0]);
    for (std::size_t i = 1; i < after.left.size(); ++i)
        largestStep = std::max (largestStep, (double) std::abs (after.left[i] - after.left[i - 1]));
    EXPECT_LT (largestStep, 0.01);
    // By then the fade has ended and the old note is gone: what is left is the new note alone.
    EXPECT_EQ (engine->voices[0].fadeLeft, 0);
}

TEST (VoiceSteal, FadeStartsAtTheOldOutputAndEndsAfterFourMilliseconds)
{
    struct Case { double rate; int fadeTicks; };
    // (int)(0.004 * rate) ticks, each taking 1 / (0.004 * rate) of the old output away.
    for (const Case c : { Case { 48000.0, 192 }, Case { 44100.0, 176 } })
    {
        SCOPED_TRACE (c.rate);
        // Full-velocity notes at full level; the new note so soft that only the fade is left.
        Params p = testTone (param::sub2, 1.0f);
        p[param::ampVelocity] = 1.0f;
        auto engine = preparedEngine (p, c.rate);
        for (int i = 0; i < 8; ++i)
            engine->noteOn (36 + i, 1.0f, 0);
        render (*engine, 1000);
        const double old = engine->voices[0].lastOut;
        ASSERT_GT (std::abs (old), 0.05);

        engine->noteOn (90, 1.0e-6f, 0);
        EXPECT_EQ (engine->voices[0].fadeFrom, old);
        for (int tick = 0; tick < c.fadeTicks; ++tick)
        {
            engine->tick();
            const double fade = (c.fadeTicks - tick) * old / (0.004 * c.rate);
            ASSERT_NEAR (engine->voices[0].lastOut, fade, 1.0e-4 * std::abs (old)) << "tick " << tick;
        }
        engine->tick();
        EXPECT_NEAR (engine->voices[0].lastOut, 0.0, 1.0e-5);
    }
}

// Program 11 with no attack and a 0.31 ms release, eight notes held long enough to sound: the
// next note steals voice 0, and a short one ends well inside the 192-tick fade.
static auto engineWithEightShortReleaseNotes()
{
    Params p = vemra::presets()[11].values;
    p[param::attack] = 0.0f;
    p[param::release] = 0.31f;
    auto engine = preparedEngine (p);
    for (int i = 0; i < 8; ++i)
        engine->noteOn (48 + 3 * i, 1.0f, 0);
    render (*engine, 4800);
    return engine;
}

TEST (VoiceSteal, FadeRunsOutAfterAShortNewNoteEnds)
{
    // The new note on the stolen voice ends long before its 192-tick fade: no attack, a
    // release of 0.31 ms and a note-off after 1 ms. The fade must still fall one slope per
    // tick to 0, and the finished voice must keep no last output.
    auto engine = engineWithEightShortReleaseNotes();

    engine->noteOn (90, 1.0f, 0);
    ASSERT_EQ (engine->voices[0].note, 90);
    const double from = engine->voices[0].fadeFrom;
    ASSERT_GT (std::abs (from), 0.01);
    const double slope = std::abs (from) / 192.0;

    int idleFrom = -1;
    double previous = 0.0;
    for (int tick = 0; tick < 300; ++tick)
    {
        if (tick == 48)
            engine->noteOff (90, 0);
        engine->tick();
        const auto& voice = engine->voices[0];
        if (voice.isActive())
            continue;
        // From the tick in which the envelope ended, the voice's output is its fade term alone,
        // one slope less each tick; once the fade is over the voice keeps no last output.
        if (voice.fadeLeft == 0)
        {
            ASSERT_EQ (voice.lastOut, 0.0) << "tick " << tick;
            continue;
        }
        ASSERT_NEAR (voice.lastOut, (192 - tick) * from / 192.0, 1.0e-12) << "tick " << tick;
        if (idleFrom >= 0)
            ASSERT_LE (std::abs (voice.lastOut - previous), slope * (1.0 + 1.0e-9)) << "tick " << tick;
        else
            idleFrom = tick;
        previous = voice.lastOut;
    }
    ASSERT_GT (idleFrom, 48);
    ASSERT_LT (idleFrom, 150) << "the envelope ends while the fade still runs";
    EXPECT_EQ (engine->voices[0].lastOut, 0.0);
    EXPECT_EQ (engine->voices[0].fadeLeft, 0);
}

TEST (VoiceSteal, NewNoteOnAStillFadingFreeVoiceFadesFromItsLastOutput)
{
    auto engine = engineWithEightShortReleaseNotes();
    engine->noteOn (90, 1.0f, 0);
    const double from = engine->voices[0].fadeFrom;
    ASSERT_GT (std::abs (from), 0.01);
    render (*engine, 48);
    engine->noteOff (90, 0);
    render (*engine, 40);
    ASSERT_FALSE (engine->voices[0].isActive());
    ASSERT_GT (engine->voices[0].fadeLeft, 0);

    // Voice 0 is the only free one. Its envelope has ended, so its last output is the fade
    // term of the 88th tick alone, not whatever the ladder gave last; the new note fades out
    // from exactly that, over a fade of its own.
    const double fadeTerm = (192 - 87) * from / 192.0;
    engine->noteOn (30, 1.0f, 0);
    ASSERT_EQ (engine->voices[0].note, 30);
    EXPECT_NEAR (engine->voices[0].fadeFrom, fadeTerm, 1.0e-12);
    EXPECT_EQ (engine->voices[0].fadeLeft, 192);
}
