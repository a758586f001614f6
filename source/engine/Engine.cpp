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

    // Rows that move in whole steps take their new value at once instead of gliding.
    constexpr std::array<std::size_t, 4> steppedRows { param::octave, param::effect, param::keyFollow, param::bend };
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
    // All rows glide in one straight loop, then the stepped ones are put in place.
    for (std::size_t row = 0; row < numParams; ++row)
        smoothed[row] = smoothed[row] + (params[row] - smoothed[row]) * smoothing;
    for (const std::size_t row : steppedRows)
        smoothed[row] = params[row];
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

Engine::TickFrame Engine::tickFrame (double lfo) const
{
    TickFrame f;
    f.attackMs = params[param::attack];
    f.decayMs = params[param::decay];
    f.sustain = smoothed[param::sustain];

    const double lfoAmount = (double) smoothed[param::lfo];
    f.pitch.octave = params[param::octave];
    f.pitch.tuneSemitones = 0.01 * (double) smoothed[param::tune];
    f.pitch.bendRange = smoothed[param::bend];
    f.pitch.twoLfo = 2.0 * lfo;
    f.pitch.lfoVibrato = std::max (-lfoAmount, 0.0);
    f.pitch.stepRate = oversampling * sampleRate;

    f.cutoff.cutoffHz = (double) smoothed[param::cutoff];
    f.cutoff.lfoOctaves = lfoCutoffOctaves * std::max (lfoAmount, 0.0) * lfo;
    f.cutoff.envelopeOctaves = smoothed[param::envAmount] * envelopeCutoffOctaves;
    f.cutoff.filterVelocity = (double) smoothed[param::filterVelocity];
    f.cutoff.keyFollow = params[param::keyFollow];
    f.cutoff.highestHz = std::min (maxCutoffPerRate * sampleRate, maxCutoffHz);
    f.resonance = smoothed[param::resonance];

    f.levels = { smoothed[param::triangle], smoothed[param::saw], smoothed[param::square],
                 smoothed[param::sub1], smoothed[param::sub2], smoothed[param::noise] };
    f.ampVelocity = smoothed[param::ampVelocity];
    f.fadeTicks = std::max (stealFadeSeconds * sampleRate, 1.0);
    return f;
}

// Everything a sounding voice computes once per tick; fills the next lane.
void Engine::beginVoiceTick (Voice& voice, const TickFrame& frame)
{
    const int lane = lanes.count++;
    const auto j = (std::size_t) lane;
    lanes.voice[j] = &voice;

    // The envelope may end in this call; the voice still renders this tick, at level 0.
    const float e = voice.env.tick (frame.attackMs, frame.decayMs, frame.sustain, sampleRate);

    VoiceCache& cache = caches[(std::size_t) (&voice - voices.data())];
    const auto channel = (std::size_t) voice.channel;
    lanes.increment[j] = cache.increment.get (voiceSemitones (frame.pitch, voice.note, bend[channel], modWheel[channel]),
                                              frame.pitch.stepRate);

    lanes.ladder.set (lane, cache.ladder.get (frame.cutoff, cutoffOctaves (frame.cutoff, voice.note, voice.velocity, e),
                                              frame.resonance, sampleRate));
    lanes.ladder.load (lane, voice.ladder);

    // "ampVelocity" 0 leaves velocity out of the level; 1 makes the level proportional to it.
    const float velocityFactor = frame.ampVelocity * voice.velocity + (1.0f - frame.ampVelocity);
    lanes.gain[j] = voiceLevel * (double) (e * velocityFactor);

    lanes.fade[j] = 0.0;
    if (voice.fadeLeft >= 1)
    {
        lanes.fade[j] = voice.fadeLeft * voice.fadeFrom / frame.fadeTicks;
        --voice.fadeLeft;
    }
}

// The voices' four step sums. Each part runs across all sounding voices before the next:
// their tick values (whose exponentials and tangents then overlap), their oscillator mixes,
// which do not depend on the filter, and the ladders side by side, step by step.
void Engine::renderVoices (double lfo, std::array<double, oversampling>& sums)
{
    const TickFrame frame = tickFrame (lfo);
    lanes.count = 0;
    for (auto& voice : voices)
        if (voice.isSounding())
            beginVoiceTick (voice, frame);

    const int count = lanes.count;
    if (count == 0)
        return;

    for (std::size_t j = 0; j < (std::size_t) count; ++j)
    {
        Voice& voice = *lanes.voice[j];
        std::array<double, oversampling> mixes;
        oscillatorTick (voice.phase, voice.noiseState, lanes.increment[j], frame.levels, triangleTable, mixes);
        for (std::size_t step = 0; step < oversampling; ++step)
            lanes.mix[step][j] = mixes[step];
    }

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
        Voice& voice = *lanes.voice[j];
        voice.ladder = lanes.ladder.stored ((int) j);
        // A finished voice leaves nothing behind for the fade of the next note that takes it.
        voice.lastOut = voice.isSounding() ? out[j] : 0.0;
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
