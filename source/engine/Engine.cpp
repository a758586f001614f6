#include "Engine.h"

#include <cmath>

namespace vemra
{
namespace
{
    // Parameter smoothing follows a one-pole with a 6 ms time constant at the tick rate,
    // fast enough for knob moves, slow enough that they never click.
    constexpr double smoothingSeconds = 0.006;

    // The voices' level: eight voices at full level already drive the limiter hard.
    constexpr double voiceLevel = 0.19;


    // Modulation ranges of the cutoff, in octaves.
    constexpr double lfoCutoffOctaves = 3.0;
    constexpr float envelopeCutoffOctaves = 8.0f;
    constexpr double keyFollowSteps = 36.0;   // "keyFollow" 3 gives full tracking: 3 / 36 octave per semitone
    constexpr int keyFollowCentre = 60;

    // Rows that move in whole steps take their new value at once instead of gliding.
    constexpr bool isStepped (std::size_t row)
    {
        return row == param::octave || row == param::effect || row == param::keyFollow || row == param::bend;
    }
} // namespace

void Engine::prepare (double hostRate)
{
    // A rate that is not a number, not finite or too low falls back to the lowest usable one.
    sampleRate = std::isfinite (hostRate) && hostRate >= minimumSampleRate ? hostRate : minimumSampleRate;
    smoothing = (float) (1.0 - std::exp (-1.0 / (smoothingSeconds * sampleRate)));
    chorusBuffer.assign ((std::size_t) (chorusLineSeconds * sampleRate) + 2, 0.0f);
    smoothed = params;
    allSoundOff();
}

void Engine::smoothParameters()
{
    for (std::size_t row = 0; row < numParams; ++row)
        smoothed[row] = isStepped (row) ? params[row] : smoothed[row] + (params[row] - smoothed[row]) * smoothing;
}

StereoSample Engine::tick()
{
    smoothParameters();

    // One free-running sine LFO serves all voices; its phase advances before it is read.
    lfoPhase = frac (lfoPhase + (double) smoothed[param::rate] / sampleRate);
    const double lfo = std::sin (twoPi * lfoPhase);

    std::array<double, oversampling> sums {};
    renderVoices (lfo, sums);
    return outputStage (sums);
}

// Everything a sounding voice computes once per tick, and its oscillator mixes for the four
// steps, which do not depend on the filter; fills the next lane.
void Engine::beginVoiceTick (Voice& voice, double lfo, VoiceLanes& lanes)
{
    const int lane = lanes.count++;
    const auto j = (std::size_t) lane;
    lanes.voice[j] = &voice;

    // The envelope may end in this call; the voice still renders this tick, at level 0.
    const float e = voice.env.tick (params[param::attack], params[param::decay], smoothed[param::sustain], sampleRate);

    const auto channel = (std::size_t) voice.channel;
    const double increment = oscillatorIncrement ({ voice.note, params[param::octave], smoothed[param::tune], bend[channel],
                                                    smoothed[param::bend], modWheel[channel], smoothed[param::lfo] },
                                                  lfo, sampleRate);
    const MixLevels levels { smoothed[param::triangle], smoothed[param::saw], smoothed[param::square],
                             smoothed[param::sub1], smoothed[param::sub2], smoothed[param::noise] };
    std::array<double, oversampling> mixes;
    oscillatorTick (voice.phase, voice.noiseState, increment, levels, triangleTable, mixes);
    for (std::size_t step = 0; step < oversampling; ++step)
        lanes.mix[step][j] = mixes[step];

    // Cutoff modulation in octaves: the positive half of the LFO amount, the envelope scaled
    // by velocity as "filterVelocity" asks, and the key position around middle C.
    const double lfoAmount = (double) smoothed[param::lfo];
    const float envelopeOctaves = smoothed[param::envAmount] * envelopeCutoffOctaves * e;
    const double filterVelocity = (double) smoothed[param::filterVelocity];
    const double velocityShare = filterVelocity * (double) voice.velocity + 1.0 - filterVelocity;
    const float keySteps = (float) (voice.note - keyFollowCentre) * params[param::keyFollow];
    const double octaves = lfoCutoffOctaves * std::max (lfoAmount, 0.0) * lfo
                           + (double) envelopeOctaves * velocityShare + (double) keySteps / keyFollowSteps;
    const double cutoffHz = limitCutoffHz ((double) smoothed[param::cutoff] * std::exp2 (octaves), sampleRate);
    lanes.ladder.setCutoff (lane, cutoffHz, smoothed[param::resonance], sampleRate);
    lanes.ladder.load (lane, voice.ladder);

    // "ampVelocity" 0 leaves velocity out of the level; 1 makes the level proportional to it.
    const float ampVelocity = smoothed[param::ampVelocity];
    const float velocityFactor = ampVelocity * voice.velocity + (1.0f - ampVelocity);
    lanes.gain[j] = voiceLevel * (double) (e * velocityFactor);

    lanes.fade[j] = 0.0;
    if (voice.fadeLeft >= 1)
    {
        lanes.fade[j] = voice.fadeLeft * voice.fadeFrom / std::max (stealFadeSeconds * sampleRate, 1.0);
        --voice.fadeLeft;
    }
}

void Engine::renderVoices (double lfo, std::array<double, oversampling>& sums)
{
    VoiceLanes lanes;
    for (auto& voice : voices)
        if (voice.isActive())
            beginVoiceTick (voice, lfo, lanes);

    const int count = lanes.count;
    if (count == 0)
        return;

    LadderLanes::Lanes drive, out;
    for (std::size_t step = 0; step < oversampling; ++step)
    {
        lanes.ladder.drives (lanes.mix[step], drive, count);
        for (std::size_t j = 0; j < (std::size_t) count; ++j)
            drive[j] = std::tanh (drive[j]);
        lanes.ladder.stages (drive, out, count);

        // Each step's sum adds the voices in index order.
        double sum = 0.0;
        for (std::size_t j = 0; j < (std::size_t) count; ++j)
        {
            out[j] = out[j] * lanes.gain[j] + lanes.fade[j];
            sum += out[j];
        }
        sums[step] = sum;
    }

    for (std::size_t j = 0; j < (std::size_t) count; ++j)
    {
        lanes.voice[j]->ladder = lanes.ladder.stored ((int) j);
        lanes.voice[j]->lastOut = out[j];
    }
}

double Engine::mainGain()
{
    const float volumeDb = smoothed[param::volume];
    if (volumeDb != gainVolumeDb)
    {
        gainVolumeDb = volumeDb;
        gainForVolume = std::pow (10.0, (double) volumeDb / 20.0);
    }
    return gainForVolume;
}

StereoSample Engine::outputStage (const std::array<double, oversampling>& sums)
{
    const double drive = (double) smoothed[param::drive];
    for (const double a : sums)
    {
        const double step = overdrive (a, drive);
        firHistory[(std::size_t) firWrite] = step;
        pushDecimatorLine (firLine, firWrite, step);
        firWrite = firWrite == firLength - 1 ? 0 : firWrite + 1;
    }
    const double dry = decimate (firTapsOldestFirst, firLine, firWrite);

    if (chorusBuffer.empty())
        return {};

    chorusBuffer[chorusWrite] = (float) dry;

    const double chorus = (double) smoothed[param::chorus];
    chorusMix = chorusMix + (double) smoothing * (chorusWetShare * chorus - chorusMix);
    chorusPhase = frac (chorusPhase + chorusRateHz / sampleRate);

    // With no depth both delays rest at the centre; the sines would be multiplied by 0.
    const double depth = chorusDepthSeconds * chorus;
    const double leftSweep = depth == 0.0 ? 0.0 : depth * std::sin (twoPi * chorusPhase);
    const double rightSweep = depth == 0.0 ? 0.0 : depth * std::sin (twoPi * (chorusPhase + 0.25));
    const double wetLeft = readChorus (chorusBuffer, chorusWrite, (chorusCentreSeconds + leftSweep) * sampleRate);
    const double wetRight = readChorus (chorusBuffer, chorusWrite, (chorusCentreSeconds + rightSweep) * sampleRate);

    // The limiter: tanh keeps every output sample inside (-1, 1).
    const double gain = mainGain();
    const double dryShare = dry * (1.0 - chorusMix);
    const double left = std::tanh (gain * (dryShare + chorusMix * wetLeft));
    const double right = std::tanh (gain * (dryShare + chorusMix * wetRight));

    chorusWrite = chorusWrite + 1 == chorusBuffer.size() ? 0 : chorusWrite + 1;
    return { (float) left, (float) right };
}

} // namespace vemra
