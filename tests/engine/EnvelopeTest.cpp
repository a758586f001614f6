#include "Envelope.h"

#include <gtest/gtest.h>

#include <cmath>

using vemra::Envelope;

namespace
{
    constexpr double rate = 48000.0;

    // The discharge shape of decay and release, written from its definition.
    double discharge (double p) { return (std::exp (-3.0 * p) - std::exp (-3.0)) / (1.0 - std::exp (-3.0)); }

    // Levels are stored as floats.
    constexpr double floatTolerance = 1.0e-6;

    // One tick as the engine takes it: the move along the stages, and the level from the
    // discharge curve where the move asks for it.
    float nextLevel (Envelope& env, float attackMs, float decayMs, float sustain, double sampleRate)
    {
        const Envelope::Move m = env.move (Envelope::stepPerTick (attackMs, sampleRate), Envelope::stepPerTick (decayMs, sampleRate), sustain);
        return env.level = m.discharging ? (float) (discharge (m.at) * m.scale + m.offset) : m.level;
    }

    Envelope started()
    {
        Envelope env;
        env.startAttack();
        return env;
    }
} // namespace

TEST (Envelope, AttackRisesInAStraightLineAndEndsOnItsTick)
{
    struct Case { float attackMs; int endTick; };
    // 10 ms at 48 kHz is 480 ticks; 0 ms and anything under one tick still take one tick.
    for (const Case c : { Case { 10.0f, 480 }, Case { 0.0f, 1 }, Case { 0.01f, 1 }, Case { 1.0f, 48 } })
    {
        SCOPED_TRACE (c.attackMs);
        Envelope env = started();
        for (int tick = 1; tick < c.endTick; ++tick)
        {
            const float level = nextLevel (env, c.attackMs, 100.0f, 0.5f, rate);
            ASSERT_NEAR (level, (double) tick / c.endTick, floatTolerance) << "tick " << tick;
            ASSERT_EQ (env.stage, Envelope::Attack);
        }
        EXPECT_EQ (nextLevel (env, c.attackMs, 100.0f, 0.5f, rate), 1.0f);
        EXPECT_EQ (env.stage, Envelope::Decay);
    }
}

TEST (Envelope, DecayFollowsTheDischargeCurveToTheSustainLevel)
{
    struct Case { float sustain; };
    for (const Case c : { Case { 0.0f }, Case { 0.25f }, Case { 1.0f } })
    {
        SCOPED_TRACE (c.sustain);
        Envelope env = started();
        nextLevel (env, 0.0f, 10.0f, c.sustain, rate);   // attack 0: at 1 after one tick
        for (int tick = 1; tick < 480; ++tick)
        {
            const float level = nextLevel (env, 0.0f, 10.0f, c.sustain, rate);
            ASSERT_NEAR (level, discharge (tick / 480.0) * (1.0 - c.sustain) + c.sustain, floatTolerance) << "tick " << tick;
        }
        EXPECT_EQ (nextLevel (env, 0.0f, 10.0f, c.sustain, rate), c.sustain);
        EXPECT_EQ (env.stage, Envelope::Sustain);
    }
    // Halfway through a decay from 1 to 0 the level is c(0.5).
    EXPECT_NEAR (discharge (0.5), 0.1824, 1.0e-4);
}

TEST (Envelope, SustainFollowsTheSustainLevelUntilReleased)
{
    Envelope env = started();
    for (int tick = 0; tick < 100; ++tick)
        nextLevel (env, 0.0f, 0.3f, 0.5f, rate);
    ASSERT_EQ (env.stage, Envelope::Sustain);
    EXPECT_EQ (nextLevel (env, 0.0f, 0.3f, 0.7f, rate), 0.7f);
    EXPECT_EQ (nextLevel (env, 0.0f, 0.3f, 0.0f, rate), 0.0f);
    EXPECT_EQ (env.stage, Envelope::Sustain);   // silent, but still holding the voice
}

TEST (Envelope, ReleaseFallsFromTheLevelReachedAndEndsAtExactlyZero)
{
    struct Case { const char* name; int attackTicks; float releaseMs; int releaseTicks; double from; };
    // A release in the attack starts at the attack's level (0.4 after 192 of 480 ticks).
    // The shortest release, 0.3 ms, is 14.4 ticks long and so ends on the 15th.
    for (const Case c : { Case { "from sustain", 2000, 10.0f, 480, 0.5 },
                          Case { "inside the attack", 192, 10.0f, 480, 0.4 },
                          Case { "shortest", 2000, 0.3f, 15, 0.5 } })
    {
        SCOPED_TRACE (c.name);
        Envelope env = started();
        for (int tick = 0; tick < c.attackTicks; ++tick)
            nextLevel (env, 10.0f, 1.0f, 0.5f, rate);
        ASSERT_NEAR (env.level, c.from, floatTolerance);

        env.startRelease (c.releaseMs, rate);
        const double ticksPerRelease = c.releaseMs * 0.001 * rate;
        for (int tick = 1; tick < c.releaseTicks; ++tick)
        {
            const float level = nextLevel (env, 10.0f, 1.0f, 0.5f, rate);
            ASSERT_NEAR (level, c.from * discharge (tick / ticksPerRelease), floatTolerance) << "tick " << tick;
            ASSERT_GT (level, 0.0f);
        }
        EXPECT_EQ (nextLevel (env, 10.0f, 1.0f, 0.5f, rate), 0.0f);
        EXPECT_EQ (env.stage, Envelope::Idle);
        EXPECT_EQ (env.level, 0.0f);
    }
}

TEST (Envelope, ReleaseHalfwayIsTheDischargeMidpointOfItsStart)
{
    Envelope env = started();
    for (int tick = 0; tick < 1000; ++tick)
        nextLevel (env, 0.0f, 1.0f, 0.8f, rate);
    env.startRelease (10.0f, rate);
    float level = 0.0f;
    for (int tick = 0; tick < 240; ++tick)
        level = nextLevel (env, 0.0f, 1.0f, 0.8f, rate);
    EXPECT_NEAR (level, 0.8 * 0.1824, 1.0e-4);
}

TEST (Envelope, ReleaseStartsOnlyFromSoundingStagesAndKeepsItsSpeed)
{
    Envelope idle;
    idle.startRelease (10.0f, rate);
    EXPECT_EQ (idle.stage, Envelope::Idle);

    // A second release start (another note-off, a repeated pedal-up) changes nothing.
    Envelope env = started();
    for (int tick = 0; tick < 1000; ++tick)
        nextLevel (env, 0.0f, 1.0f, 0.5f, rate);
    env.startRelease (100.0f, rate);
    for (int tick = 0; tick < 100; ++tick)
        nextLevel (env, 0.0f, 1.0f, 0.5f, rate);
    const Envelope before = env;
    env.startRelease (0.3f, rate);
    EXPECT_EQ (env.progress, before.progress);
    EXPECT_EQ (env.releaseStep, before.releaseStep);
    EXPECT_EQ (env.from, before.from);
}
