#pragma once

#include "EngineConstants.h"
#include "Phase.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vemra
{

// Chorus: one delay line at the tick rate read at two points whose delays sweep in
// quadrature between 14 - 6 d and 14 + 6 d ms at 0.31 Hz, mixed in by a wet share that
// glides like the parameters. The line is the only allocation of the engine (prepare).
constexpr double chorusCentreSeconds = 0.014;
constexpr double chorusDepthSeconds = 0.006;     // at "chorus" 1
constexpr double chorusRateHz = 0.31;
constexpr double chorusWetShare = 0.55;          // at "chorus" 1: 45 % dry, 55 % delayed
constexpr double chorusLineSeconds = 0.1;        // five times the longest delay of 20 ms

class Chorus
{
public:
    struct Wet
    {
        double left = 0.0, right = 0.0;
    };

    std::vector<float> line;       // empty until prepared
    std::size_t write = 0;
    Phase phase;                   // of the sweep
    double mix = 0.0;              // smoothed wet share

    void prepare (double sampleRate)
    {
        rate = sampleRate;
        sweepStep = Phase::step (chorusRateHz / rate);
        line.assign ((std::size_t) (chorusLineSeconds * sampleRate) + 2, 0.0f);
        reset();
    }

    void reset()
    {
        std::fill (line.begin(), line.end(), 0.0f);
        write = 0;
        phase = {};
        mix = 0.0;
        zeroRun = line.size();
    }

    bool prepared() const { return ! line.empty(); }

    // Moves the sweep on by `ticks` ticks and gives its phase at each, in cycles. The sines of
    // the two delays' sweeps, at these phases and a quarter cycle later, depend on nothing
    // else, so the engine computes a run's together (side by side in lanes) for process().
    void advanceSweep (int ticks, double* cycles)
    {
        for (int t = 0; t < ticks; ++t)
        {
            phase.advance (sweepStep);
            cycles[t] = phase.cycles();
        }
    }

    // Stores the dry sample, moves the wet share on by one tick and reads the two delayed
    // samples, the sweep at this tick's sines of 2 pi times its phase, and a quarter cycle on.
    Wet process (double dry, float depthKnob, float smoothing, double leftSine, double rightSine)
    {
        const float stored = (float) dry;
        line[write] = stored;
        zeroRun = stored == 0.0f ? (zeroRun < line.size() ? zeroRun + 1 : zeroRun) : 0;

        const double chorus = (double) depthKnob;
        mix = mix + (double) smoothing * (chorusWetShare * chorus - mix);

        // With no depth both delays rest at the centre; the sines would be multiplied by 0.
        const double depth = chorusDepthSeconds * chorus;
        const double leftSweep = depth == 0.0 ? 0.0 : depth * leftSine;
        const double rightSweep = depth == 0.0 ? 0.0 : depth * rightSine;
        const Wet wet { read ((chorusCentreSeconds + leftSweep) * rate), read ((chorusCentreSeconds + rightSweep) * rate) };

        write = write + 1 == line.size() ? 0 : write + 1;
        return wet;
    }

    // True when the whole line holds zeros: every read gives 0 until a sample that is not
    // is stored.
    bool holdsOnlyZeros() const { return zeroRun >= line.size(); }

    // `ticks` ticks of a line that holds only zeros and receives only zeros: the line stays as
    // it is, while the sweep, the wet share and the write position move exactly as process()
    // would move them. An unprepared chorus does not move.
    void skipSilent (int ticks, float depthKnob, float smoothing)
    {
        if (! prepared())
            return;
        const double target = chorusWetShare * (double) depthKnob;
        for (int i = 0; i < ticks; ++i)
        {
            const double next = mix + (double) smoothing * (target - mix);
            if (next == mix)
                break;   // the same inputs keep giving the same value
            mix = next;
        }
        phase.advance (sweepStep, ticks);
        write = (write + (std::size_t) ticks) % line.size();
    }

private:
    double rate = defaultSampleRate;
    std::uint64_t sweepStep = Phase::step (chorusRateHz / defaultSampleRate);
    std::size_t zeroRun = 0;

    // The line's sample `delay` ticks before the write position, linearly interpolated and
    // rounded to float as the line stores floats. The delay is at least 8 ms, so the newest
    // sample is never read.
    double read (double delay) const
    {
        const std::size_t size = line.size();
        double position = (double) write - delay;
        while (position < 0.0)
            position += (double) size;
        // A difference a hair below 0 rounds up to the line's end once the length is added
        // (at 48000.00000000001 Hz the centre delay is 672.0000000000001 ticks): that is the
        // line's start.
        if (position >= (double) size)
            position -= (double) size;
        const std::size_t i = (std::size_t) position;
        const double t = position - (double) i;
        const std::size_t next = i + 1 == size ? 0 : i + 1;
        return (double) (float) ((double) line[i] * (1.0 - t) + (double) line[next] * t);
    }
};

} // namespace vemra
