#pragma once

#include <algorithm>
#include <cstdint>

namespace vemra
{

// One voice's attack-decay-sustain-release generator, ticked once per output sample on the
// audio thread. Times are in milliseconds, the sustain is a level 0 to 1. Never allocates.
// The attack is a straight line; decay and release follow a capacitor discharge cut off
// after three time constants, so each timed stage lasts exactly its nominal time.
class Envelope
{
public:
    enum Stage : std::int32_t { Idle, Attack, Decay, Sustain, Release };

    std::int32_t stage = Idle;
    float level = 0.0f;
    double progress = 0.0;     // position within the current timed stage, 0 to 1
    double from = 0.0;         // level at which the current attack or release began
    double releaseStep = 1.0;  // progress per tick during the release, fixed at its start

    // The attack always starts from 0: noteOn resets the voice before it starts the envelope.
    void startAttack()
    {
        progress = 0.0;
        from = 0.0;
        stage = Attack;
    }

    // Mono's new note on a sounding voice: the attack rises from the level reached, so the
    // restart never jumps.
    void retrigger()
    {
        progress = 0.0;
        from = (double) level;
        stage = Attack;
    }

    // Releasing from any sounding stage falls from the level reached; an envelope that is
    // already releasing keeps its speed, so repeated note-offs or pedal-ups change nothing.
    void startRelease (float releaseMs, double sampleRate)
    {
        if (stage != Attack && stage != Decay && stage != Sustain)
            return;
        from = (double) level;
        progress = 0.0;
        releaseStep = stepPerTick (releaseMs, sampleRate);
        stage = Release;
    }

    // One tick's move along the stages: either the level itself, or the point of the
    // discharge curve it comes from (level = discharge(at) * scale + offset), for callers
    // that compute the curves of several envelopes together.
    struct Move
    {
        bool discharging = false;
        float level = 0.0f;
        double at = 0.0, scale = 0.0, offset = 0.0;
    };

    // The steps are the attack's and the decay's progress per tick (stepPerTick), which the
    // engine works out once per tick for all its voices.
    Move move (double attackStep, double decayStep, float sustain)
    {
        switch (stage)
        {
            case Attack:
                if (advance (attackStep))
                {
                    progress = 0.0;
                    stage = Decay;
                    return { .level = 1.0f };
                }
                return { .level = (float) (from + (1.0 - from) * progress) };

            case Decay:
                if (advance (decayStep))
                {
                    stage = Sustain;
                    return { .level = sustain };
                }
                return { .discharging = true, .at = progress, .scale = (double) (1.0f - sustain), .offset = (double) sustain };

            case Sustain:
                return { .level = sustain };

            case Release:
                if (advance (releaseStep))
                {
                    stage = Idle;
                    return { .level = 0.0f };
                }
                // The curve times a level of at least 0 is at least 0: adding 0 changes nothing.
                return { .discharging = true, .at = progress, .scale = from, .offset = 0.0 };

            default:
                return { .level = 0.0f };
        }
    }

    // The discharge curve, (exp(-3 p) - exp(-3)) / (1 - exp(-3)), falls from 1 at p = 0 to
    // exactly 0 at p = 1; the voice kernel computes it for all voices at once. Its constants:
    // exp(-3) and 1 - exp(-3).
    static constexpr double dischargeFloor = 0.049787068367863944;
    static constexpr double dischargeSpan = 0.950212931632136;

    // A stage time is its full length in ticks, at least one tick.
    static double stepPerTick (float timeMs, double sampleRate)
    {
        return 1.0 / std::max ((double) timeMs * 0.001 * sampleRate, 1.0);
    }

private:
    // A stage ends a hair before progress 1: summing a step like 1/14.4 cannot be relied on
    // to land on 1 exactly, and an extra tick at the very bottom of the curve would be wasted.
    static constexpr double endThreshold = 0.9999999999;

    // Moves along the timed stage; true when the stage has ended. The level of an ending
    // stage is never computed, as the stage's end value replaces it.
    bool advance (double step)
    {
        const double p = std::min (progress + step, 1.0);
        progress = p >= endThreshold ? 1.0 : p;
        return p >= endThreshold;
    }
};

} // namespace vemra
