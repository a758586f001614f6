#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace engineTest;
using vemra::Envelope;

namespace
{
    // An engine at 48 kHz whose voices reach their sustain after 1 ms and release slowly.
    class Controllers : public testing::Test
    {
    protected:
        void SetUp() override
        {
            Params p = vemra::defaultParams();
            p[param::decay] = 1.0f;
            p[param::sustain] = 0.5f;
            p[param::release] = 2000.0f;
            engine = preparedEngine (p);
        }

        void play (int ticks) { render (*engine, ticks); }
        std::int32_t stageOf (int voice) const { return engine->voices[(std::size_t) voice].env.stage; }

        std::unique_ptr<vemra::Engine> engine;
    };

    constexpr int sustainPedal = 64, allSoundOff = 120, resetAllControllers = 121, allNotesOff = 123;
} // namespace

TEST_F (Controllers, PedalHoldsReleasedKeysUntilItGoesUp)
{
    engine->controller (0, sustainPedal, 64);   // 64 is the lowest "down" value
    engine->noteOn (60, 0.8f, 0);
    engine->noteOn (62, 0.8f, 0);
    play (100);
    engine->noteOff (60, 0);
    play (100);
    EXPECT_EQ (stageOf (0), Envelope::Sustain);
    EXPECT_FALSE (engine->voices[0].gate);

    engine->controller (0, sustainPedal, 63);   // 63 is the highest "up" value
    EXPECT_EQ (stageOf (0), Envelope::Release);
    EXPECT_EQ (stageOf (1), Envelope::Sustain) << "a key still down keeps sounding";

    // A repeated pedal-up leaves the running release alone.
    play (100);
    const Envelope releasing = engine->voices[0].env;
    engine->controller (0, sustainPedal, 0);
    EXPECT_EQ (engine->voices[0].env.progress, releasing.progress);
    EXPECT_EQ (engine->voices[0].env.from, releasing.from);

    engine->noteOff (62, 0);
    EXPECT_EQ (stageOf (1), Envelope::Release);
}

TEST_F (Controllers, AllSoundOffSilencesItsChannelAtOnce)
{
    engine->noteOn (60, 0.8f, 0);
    engine->noteOn (61, 0.8f, 1);
    engine->noteOn (62, 0.8f, 0);
    engine->controller (0, sustainPedal, 127);
    engine->controller (0, 1, 100);
    engine->bend[0] = 0.5f;
    play (100);

    engine->controller (0, allSoundOff, 0);
    EXPECT_FALSE (engine->voices[0].isActive());
    EXPECT_FALSE (engine->voices[2].isActive());
    EXPECT_EQ (engine->voices[0].lastOut, 0.0);   // no fade will follow
    EXPECT_EQ (stageOf (1), Envelope::Sustain);
    // The channel's pedal, wheel and bend stay as they were.
    EXPECT_TRUE (engine->sustainPedal[0]);
    EXPECT_GT (engine->modWheel[0], 0.0f);
    EXPECT_EQ (engine->bend[0], 0.5f);
}

TEST_F (Controllers, ResetAllControllersClearsTheChannelAndReleasesPedalHeldNotes)
{
    engine->controller (0, sustainPedal, 127);
    engine->controller (1, sustainPedal, 127);
    engine->controller (0, 1, 127);
    engine->bend[0] = -1.0f;
    engine->bend[1] = 0.25f;
    engine->noteOn (60, 0.8f, 0);   // let go: held by the pedal
    engine->noteOn (62, 0.8f, 0);   // still down
    engine->noteOn (64, 0.8f, 1);   // let go on the other channel
    play (100);
    engine->noteOff (60, 0);
    engine->noteOff (64, 1);

    engine->controller (0, resetAllControllers, 0);
    EXPECT_FALSE (engine->sustainPedal[0]);
    EXPECT_EQ (engine->modWheel[0], 0.0f);
    EXPECT_EQ (engine->bend[0], 0.0f);
    EXPECT_EQ (stageOf (0), Envelope::Release);
    EXPECT_EQ (stageOf (1), Envelope::Sustain);
    EXPECT_EQ (stageOf (2), Envelope::Sustain);
    EXPECT_TRUE (engine->sustainPedal[1]);
    EXPECT_EQ (engine->bend[1], 0.25f);
}

TEST_F (Controllers, AllNotesOffReleasesTheChannelOrLeavesItToThePedal)
{
    engine->noteOn (60, 0.8f, 0);
    engine->noteOn (62, 0.8f, 0);
    engine->noteOn (64, 0.8f, 1);
    play (100);

    engine->controller (1, sustainPedal, 127);
    engine->controller (1, allNotesOff, 0);
    EXPECT_FALSE (engine->voices[2].gate);
    EXPECT_EQ (stageOf (2), Envelope::Sustain) << "the pedal holds it";

    engine->controller (0, allNotesOff, 0);
    EXPECT_EQ (stageOf (0), Envelope::Release);
    EXPECT_EQ (stageOf (1), Envelope::Release);

    engine->controller (1, sustainPedal, 0);
    EXPECT_EQ (stageOf (2), Envelope::Release);

    // A note-off after All Notes Off finds no key down and does nothing.
    play (100);
    const Envelope releasing = engine->voices[0].env;
    engine->noteOff (60, 0);
    EXPECT_EQ (engine->voices[0].env.progress, releasing.progress);
}

TEST_F (Controllers, ModulationWheelMapsTheControllerRangeOntoZeroToOne)
{
    struct Case { int value; float expect; };
    for (const Case c : { Case { 0, 0.0f }, Case { 64, 0.50394f }, Case { 127, 1.0f }, Case { 200, 1.0f }, Case { -3, 0.0f } })
    {
        SCOPED_TRACE (c.value);
        engine->controller (5, 1, c.value);
        EXPECT_NEAR (engine->modWheel[5], c.expect, 1.0e-5);
    }
}

TEST (ControllersIgnored, UnknownNumbersAndChannelsChangeNothing)
{
    auto play = [] (bool withStrayControllers)
    {
        Params p = vemra::presets()[9].values;   // "Driven Lead": vibrato from the LFO
        auto engine = preparedEngine (p);
        engine->noteOn (60, 0.8f, 0);
        Render first = render (*engine, 2000);
        if (withStrayControllers)
        {
            for (int number : { 0, 7, 10, 11, 65, 100, 122, 124, 127 })
                engine->controller (0, number, 127);
            for (int channel : { -1, 16 })
                for (int number : { 1, 64, 120, 121, 123 })
                    engine->controller (channel, number, 0);
        }
        const Render second = render (*engine, 4000);
        first.left.insert (first.left.end(), second.left.begin(), second.left.end());
        return first.left;
    };
    EXPECT_EQ (play (true), play (false));
}
