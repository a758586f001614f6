/*
 * Renders a polyphonic synthesizer one stereo sample at a time. Note and controller calls change
 * the voices and the per-channel state between ticks; tick() then glides the parameters, adds all
 * voices into four steps, saturates those, filters them down to one sample and passes it through
 * chorus and limiter. prepare() has to come first, since it sets the rate and sizes the chorus
 * line; until then tick() returns silence although the voices advance. Results depend on the order
 * of calls, as each new note takes its start phase and noise seed from a running counter.
 */
#pragma once

// A deliberately plain second implementation of the engine, written straight from the
// formulas: one voice after the other, std::floor for fractional parts, a modulo ring for
// the decimator summed tap by tap, no cached values and no skipped terms. The real engine
// reorders its work for speed; tests hold it to this one, sample by sample.

#include "ParamSpecs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace reference
{
using vemra::numParams;
namespace param = vemra::param;

constexpr double pi = std::numbers::pi;

// Floor rounds downward, so negative input wraps into the cycle too: -0.25 gives 0.75. The square
// waves rely on this when they pass M - 0.5.
inline double frac (double x) { return x - std::floor (x); }

// The decimator's taps from their definition: a Blackman window over 65 points times the
// ideal low-pass with its cutoff at 0.225 of the step rate's Nyquist frequency, scaled to
// sum to 1.
inline std::array<double, 65> decimatorTaps()
{
    std::array<double, 65> taps {};
    double sum = 0.0;
    for (int i = 0; i < 65; ++i)
    {
        const double w = 0.42 - 0.5 * std::cos (2 * pi * i / 64) + 0.08 * std::cos (4 * pi * i / 64);
        // At the centre tap the quotient would be 0/0; 0.225 is its limit there.
        const double s = i == 32 ? 0.225 : std::sin (0.225 * pi * (i - 32)) / (pi * (i - 32));
        taps[(size_t) i] = w * s;
        sum += taps[(size_t) i];
    }
    for (auto& t : taps)
        t /= sum;
    return taps;
}

// One envelope, advanced once per tick. `progress` runs from 0 to 1 within a timed stage, and
// `from` is the level at which an attack or release began.
struct Env
{
    int stage = 0;   // 0 idle, 1 attack, 2 decay, 3 sustain, 4 release
    float level = 0.0f;
    double progress = 0.0, from = 0.0, releaseStep = 1.0;

    // A falling exponential shifted and scaled to run from 1 at p = 0 to 0 at p = 1, so decay and
    // release end on their targets without a jump. Halfway it is at about 0.18.
    static double c (double p) { return (std::exp (-3.0 * p) - 0.049787068367863944) / 0.950212931632136; }

    float tick (float attack, float decay, float sustain, double rate)
    {
        // Summed steps may end a rounding error short of 1. Counting anything from T upward as
        // finished keeps that from costing an extra tick.
        const double T = 0.9999999999;
        double step = 0.0;
        // Times are in milliseconds: 10 ms at 48 kHz is 480 ticks, a step of 1/480. The floor of
        // one tick makes a time of 0 finish at once instead of dividing by zero.
        if (stage == 1)
            step = 1.0 / std::max (attack * 0.001 * rate, 1.0);
        else if (stage == 2)
            step = 1.0 / std::max (decay * 0.001 * rate, 1.0);
        else if (stage == 4)
            step = releaseStep;
        else if (stage == 3)
            return level = sustain;
        else
            return level = 0.0f;

        const double p = std::min (progress + step, 1.0);
        progress = p >= T ? 1.0 : p;
        if (stage == 1)
            level = (float) (from + (1.0 - from) * progress);
        else if (stage == 2)
            level = (float) (c (progress) * (1.0f - sustain) + sustain);
        else
            level = (float) (c (progress) * from);
        if (p < T)
            return level;
        // The tick that completes the attack returns full level; decay starts counting on the next
        // one.
        if (stage == 1) { progress = 0.0; stage = 2; level = 1.0f; return 1.0f; }
        if (stage == 2) { stage = 3; level = sustain; return sustain; }
        stage = 0;
        level = 0.0f;
        return 0.0f;
    }

    // Does nothing when idle or already releasing, so a repeated call can't restart the fall. It
    // starts from the present level, even in mid-attack, and fixes the step now, so later changes
    // of the release time don't reach this note.
    void release (float releaseMs, double rate)
    {
        if (stage < 1 || stage > 3)
            return;
        from = level;
        progress = 0.0;
        releaseStep = 1.0 / std::max (releaseMs * 0.001 * rate, 1.0);
        stage = 4;
    }
};

// `gate` tells whether the key is down, not whether the voice sounds: the pedal can hold a voice
// whose gate is off. `serial` orders the voices by age for stealing.
struct Voice
{
    int note = 0, channel = 0;
    bool gate = false;
    std::uint64_t serial = 0;
    float velocity = 1.0f;
    double phase = 0.0;
    Env env;
    double s[4] {};
    // Must not be 0, a state the xorshift generator in tick() would never leave.
    std::uint32_t noise = 1;
    double lastOut = 0.0, fadeFrom = 0.0;
    int fadeLeft = 0;
};

// Correction that rounds off a jump at the cycle's wrap, within w on either side (the polyBLEP
// residual). It nears 1 just before the wrap and is -1 at it, so a saw minus this meets at 0 from
// both sides. w must stay at or below 0.5, or the two zones overlap.
inline double r (double t, double w)
{
    if (t < w) { const double u = t / w; return 2 * u - u * u - 1; }
    if (t > 1 - w) { const double u = (t - 1) / w; return u * u + 2 * u + 1; }
    return 0.0;
}

struct Engine
{
    std::array<Voice, 8> voices {};
    // The targets set from outside; `smoothed` trails them. Envelope times, octave and key follow
    // are read from here directly.
    std::array<float, numParams> params = vemra::defaultParams();
    std::array<float, numParams> smoothed = vemra::defaultParams();
    std::array<bool, 16> pedal {};
    std::array<float, 16> bend {}, wheel {};
    std::array<double, 65> taps {}, history {};
    // One point more than the 8192 per cycle, so interpolation can read i + 1 at the last index.
    std::array<float, 8193> table {};
    std::vector<float> chorus;
    std::uint64_t chorusWrite = 0;
    int firWrite = 0;
    std::uint64_t counter = 0;
    double rate = 48000.0, lfoPhase = 0.0, chorusPhase = 0.0, chorusMix = 0.0;
    float smoothing = 0.004f;

    Engine()
    {
        taps = decimatorTaps();
        for (int i = 0; i <= 8192; ++i)
        {
            double sum2 = 0.0;
            // Odd harmonics 1 to 15 of a triangle, with alternating signs and 1/k² weights.
            // Stopping there leaves the peak at about 0.975 rather than 1.
            for (int k = 1; k <= 15; k += 2)
                sum2 += (((k - 1) / 2) % 2 == 0 ? 1.0 : -1.0) * std::sin (2 * pi * k * i / 8192) / (k * k);
            table[(size_t) i] = (float) (8 / (pi * pi) * sum2);
        }
    }

    void prepare (double hostRate)
    {
        // Written so that NaN, for which the comparison is false, also becomes 8000.
        rate = hostRate >= 8000.0 ? hostRate : 8000.0;
        // Share of the remaining gap closed per tick, for a time constant of 6 ms: about 0.0035 at
        // 48 kHz.
        smoothing = (float) (1 - std::exp (-1 / (0.006 * rate)));
        chorus.assign ((size_t) (0.1 * rate) + 2, 0.0f);
        // Starts at the targets, so nothing glides after preparation.
        smoothed = params;
        allSoundOff();
    }

    // Leaves the parameters and their smoothed values alone. Resetting the counter makes the same
    // notes start with the same phases and noise again.
    void allSoundOff()
    {
        for (auto& v : voices) v = Voice {};
        pedal.fill (false); bend.fill (0); wheel.fill (0);
        history.fill (0); firWrite = 0;
        std::fill (chorus.begin(), chorus.end(), 0.0f);
        chorusWrite = 0; counter = 0; lfoPhase = 0; chorusPhase = 0; chorusMix = 0;
    }

    void noteOff (int note, int channel)
    {
        if (channel < 0 || channel > 15) return;
        for (auto& v : voices)
            if (v.note == note && v.channel == channel && v.gate)
            {
                v.gate = false;
                // With the pedal down only the gate falls; the release then waits for controller
                // 64 or 121.
                if (! pedal[(size_t) channel]) v.env.release (params[param::release], rate);
            }
    }

    void noteOn (int note, float velocity, int channel)
    {
        if (! std::isfinite (velocity) || note < 0 || note > 127 || channel < 0 || channel > 15) return;
        if (velocity <= 0) { noteOff (note, channel); return; }
        int pick = -1;
        for (int i = 0; i < 8 && pick < 0; ++i)
            if (voices[(size_t) i].env.stage == 0) pick = i;
        if (pick < 0)
        {
            // No voice is idle, so one is stolen: a voice whose key is up goes before a held one,
            // and among equals the lowest serial, the oldest, goes.
            pick = 0;
            for (int k = 1; k < 8; ++k)
            {
                const auto& vk = voices[(size_t) k];
                const auto& c = voices[(size_t) pick];
                if ((! vk.gate && c.gate) || (vk.gate == c.gate && vk.serial < c.serial)) pick = k;
            }
        }
        auto& v = voices[(size_t) pick];
        // Has to be read before the reset below clears it. The new note fades this value out over
        // 4 ms, which avoids a click where the old sound is cut.
        const double remembered = v.lastOut;
        v = Voice {};
        v.note = note; v.channel = channel; v.velocity = std::min (velocity, 1.0f); v.gate = true;
        v.serial = ++counter;
        v.noise = (std::uint32_t) v.serial * 97u + (std::uint32_t) note + 1234567u;
        // Multiples of the golden ratio's fraction spread the start phases: 0.618 for the first
        // note, 0.236 for the second.
        v.phase = frac (v.serial * 0.61803398875);
        v.fadeFrom = remembered;
        v.fadeLeft = (int) (0.004 * rate);
        v.env.progress = 0; v.env.from = 0; v.env.stage = 1;
    }

    void controller (int channel, int number, int value)
    {
        if (channel < 0 || channel > 15) return;
        auto ch = (size_t) channel;
        // Releases the channel's voices whose keys are up; held keys play on, and release() skips
        // voices already releasing.
        auto releaseUp = [&] { for (auto& v : voices) if (v.channel == channel && ! v.gate) v.env.release (params[param::release], rate); };
        if (number == 1) wheel[ch] = (float) std::clamp (value, 0, 127) / 127.0f;
        else if (number == 64) { pedal[ch] = value >= 64; if (! pedal[ch]) releaseUp(); }
        else if (number == 120) { for (auto& v : voices) if (v.channel == channel) v = Voice {}; }
        else if (number == 121) { pedal[ch] = false; wheel[ch] = 0; bend[ch] = 0; releaseUp(); }
        else if (number == 123)
            for (auto& v : voices)
                if (v.channel == channel)
                {
                    v.gate = false;
                    if (! pedal[ch]) v.env.release (params[param::release], rate);
                }
    }

    std::array<float, 2> tick()
    {
        for (size_t i = 0; i < numParams; ++i)
        {
            // These take their new value at once; the rest glide.
            if (i == param::octave || i == param::effect || i == param::keyFollow || i == param::bend)
                smoothed[i] = params[i];
            else
                smoothed[i] = smoothed[i] + (params[i] - smoothed[i]) * smoothing;
        }
        const auto& P = smoothed;
        lfoPhase = frac (lfoPhase + P[param::rate] / rate);
        const double lfo = std::sin (2 * pi * lfoPhase);
        double acc[4] = { 0, 0, 0, 0 };

        for (auto& v : voices)
        {
            // A voice whose envelope has ended sounds only its fade term until that runs out,
            // and a voice with neither keeps no last output.
            if (v.env.stage == 0)
            {
                if (v.fadeLeft >= 1)
                {
                    // The divisor keeps its fraction while fadeLeft was truncated: at 44.1 kHz the
                    // fade starts at 176/176.4.
                    const double fade = v.fadeLeft * v.fadeFrom / std::max (0.004 * rate, 1.0);
                    --v.fadeLeft;
                    for (double& a : acc) a += fade;
                    v.lastOut = fade;
                }
                if (v.fadeLeft == 0) v.lastOut = 0.0;
                continue;
            }
            const float e = v.env.tick (params[param::attack], params[param::decay], P[param::sustain], rate);
            const auto ch = (size_t) v.channel;

            const float first = v.note + 12 * (1 - params[param::octave]);
            const float bent = bend[ch] * P[param::bend];
            // Pitch in semitones. A full wheel adds vibrato of 0.4 either way, and a negative lfo
            // setting adds more; a positive one moves the filter instead, in m below.
            const double s = first + 0.01 * P[param::tune] + bent
                             + 2 * lfo * (0.2 * wheel[ch] + std::max (-(double) P[param::lfo], 0.0));
            const double f = 440 * std::pow (2.0, (s - 69) / 12);
            // Cycles per step, a quarter of a tick. The cap keeps the correction zones in r()
            // apart.
            const double d = std::min (f / (4 * rate), 0.2);

            const float envTerm = P[param::envAmount] * 8 * e;
            const float keyTerm = (v.note - 60) * params[param::keyFollow];
            // Cutoff shift in octaves. A full envelope amount gives 8, and note 96 with a key
            // follow of 1 gives 1.
            const double m = 3 * std::max ((double) P[param::lfo], 0.0) * lfo
                             + envTerm * (P[param::filterVelocity] * (double) v.velocity + 1 - P[param::filterVelocity])
                             + keyTerm / 36.0;
            double fc = P[param::cutoff] * std::pow (2.0, m);
            // The upper limit follows the rate: 18963 Hz at 44.1 kHz, 20000 Hz at 48 kHz. It also
            // keeps the tangent below far from its pole.
            fc = fc < 20 ? 20 : std::min ({ fc, 0.43 * rate, 20000.0 });
            const double g = std::tan (pi * fc / (4 * rate));
            const double G = g / (1 + g);
            const double k = 3.95 * P[param::resonance];

            const float velFactor = P[param::ampVelocity] * v.velocity + (1 - P[param::ampVelocity]);
            const float ev = e * velFactor;
            const double a = 0.19 * ev;

            double fade = 0.0;
            if (v.fadeLeft >= 1) { fade = v.fadeLeft * v.fadeFrom / std::max (0.004 * rate, 1.0); --v.fadeLeft; }

            double out = 0.0;
            for (int step = 0; step < 4; ++step)
            {
                const double Ph = v.phase;
                // One phase drives all the pitched sources: M runs four cycles and N two while Ph
                // runs one, which puts the subs one and two octaves down. The correction widths d,
                // d/2 and d/4 match those speeds.
                const double M = frac (4 * Ph), N = frac (2 * Ph);
                const double pos = M * 8192;
                const int i = (int) pos;
                const double t = pos - i;
                const double tri = table[(size_t) i] + ((double) table[(size_t) i + 1] - table[(size_t) i]) * t;
                const double saw = 2 * M - 1 - r (M, d);
                const double sq = (M < 0.5 ? 1.0 : -1.0) + r (M, d) - r (frac (M - 0.5), d);
                const double sub1 = (N < 0.5 ? 1.0 : -1.0) + r (N, d / 2) - r (frac (N - 0.5), d / 2);
                const double sub2 = (Ph < 0.5 ? 1.0 : -1.0) + r (Ph, d / 4) - r (frac (Ph - 0.5), d / 4);
                std::uint32_t x = v.noise;
                x ^= x << 13; x ^= x >> 17; x ^= x << 5;
                v.noise = x;
                const double noise = x * std::pow (2.0, -31) - 1;
                const double mix = tri * P[param::triangle] + saw * P[param::saw] + sq * P[param::square]
                                   + sub1 * P[param::sub1] + sub2 * P[param::sub2] + noise * P[param::noise];
                v.phase = frac (Ph + d / 4);

                double* st = v.s;
                // The part of the ladder's output due to its states alone; input u adds G⁴ · u.
                // The next line can therefore solve the feedback loop without a delay, but only
                // with the states from before the stages update them.
                const double S = (G * G * G * st[0] + G * G * st[1] + G * st[2] + st[3]) / (1 + g);
                const double u = std::tanh ((mix * (1 + 0.65 * k) - k * S) / (1 + k * (G * G * G * G)));
                double in = u;
                for (int stage = 0; stage < 4; ++stage)
                {
                    const double vv = (in - st[stage]) * G;
                    const double y = vv + st[stage];
                    // Trapezoidal integration: the state moves by twice vv, the output by once.
                    st[stage] = y + vv;
                    in = y;
                }
                out = in * a + fade;
                acc[step] += out;
            }
            v.lastOut = v.env.stage == 0 && v.fadeLeft == 0 ? 0.0 : out;
        }

        const double drive = P[param::drive];
        for (double x : acc)
        {
            // Blends the clean signal with a saturated one: a drive of 0 passes x unchanged, 1
            // gives tanh(19x). It runs on the steps, so the decimator can remove harmonics above
            // the output's band.
            history[(size_t) firWrite] = x * (1 - drive) + std::tanh (x * (1 + 18 * drive)) * drive;
            firWrite = (firWrite + 1) % 65;
        }
        double dry = 0.0;
        for (int k = 0; k < 65; ++k)
            dry += taps[(size_t) k] * history[(size_t) (((firWrite - 1 - k) % 65 + 65) % 65)];

        // The voices and the decimator have already advanced here. Returning now also avoids a
        // modulo by zero below.
        if (chorus.empty()) return { 0.0f, 0.0f };
        const size_t n = chorus.size();
        chorus[chorusWrite] = (float) dry;
        chorusMix = chorusMix + smoothing * (0.55 * P[param::chorus] - chorusMix);
        chorusPhase = frac (chorusPhase + 0.31 / rate);
        // Swings the delay by up to 6 ms around 14, so between 8 and 20 ms, well inside the 100 ms
        // line.
        const double D = 0.006 * P[param::chorus];
        const double G = std::pow (10.0, P[param::volume] / 20.0);
        auto read = [&] (double delay)
        {
            double rp = (double) chorusWrite - delay;
            while (rp < 0) rp += (double) n;
            // Adding n to a tiny negative position can round to n itself, one past the last index.
            if (rp >= (double) n) rp -= (double) n;
            const size_t i = (size_t) rp;
            const double t = rp - (double) i;
            return (double) (float) (chorus[i] * (1 - t) + chorus[(i + 1) % n] * t);
        };
        const double wl = read ((0.014 + D * std::sin (2 * pi * chorusPhase)) * rate);
        // A quarter cycle ahead of the left sweep, which makes the channels differ.
        const double wr = read ((0.014 + D * std::sin (2 * pi * (chorusPhase + 0.25))) * rate);
        // The hyperbolic tangent keeps the output within full scale at any volume.
        const double left = std::tanh (G * (dry * (1 - chorusMix) + chorusMix * wl));
        const double right = std::tanh (G * (dry * (1 - chorusMix) + chorusMix * wr));
        chorusWrite = (chorusWrite + 1) % n;
        return { (float) left, (float) right };
    }
};

} // namespace reference
