#include "Engine.h"

#include "FastMath.h"
#include "Overdrive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vemra
{
namespace
{
    // Parameter smoothing follows a one-pole with a 6 ms time constant at the tick rate,
    // fast enough for knob moves, slow enough that they never click.
    constexpr double smoothingSeconds = 0.006;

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
    chorus.prepare (sampleRate);
    lfoStepRate = std::numeric_limits<float>::quiet_NaN();
    smoothed = params;
    reset();
}

void Engine::reset()
{
    for (auto& voice : voices)
        voice.reset();
    sustainPedal.fill (false);
    bend.fill (0.0f);
    modWheel.fill (0.0f);
    pressure.fill (0.0f);
    slide.fill (0.0f);
    rpn.fill (controller::rpnNull);
    heldKeys.clear();
    soundingKey = {};
    lastPlayedPitch = std::numeric_limits<double>::quiet_NaN();
    decimator.reset();
    chorus.reset();
    noteCounter = 0;
    lfoPhase = {};
}

VEMRA_INLINE void Engine::smoothParameters()
{
    // All rows glide in one straight loop, then the stepped ones are put in place.
    for (std::size_t row = 0; row < numSoundParams; ++row)
        smoothed[row] = smoothed[row] + (params[row] - smoothed[row]) * smoothing;
    for (const std::size_t row : steppedRows)
        smoothed[row] = params[row];
}

// Whether smoothing would change no row any more (the playing rows take their values as they
// come and never glide). In single precision a glide can stop short of its target and stay
// there; what counts is that it no longer moves.
bool Engine::parametersSettled() const
{
    // A stepped row is settled when it equals its target; then its glide, too, is still.
    bool moving = false;
    for (std::size_t row = 0; row < numSoundParams; ++row)
        moving |= smoothed[row] + (params[row] - smoothed[row]) * smoothing != smoothed[row];
    for (const std::size_t row : steppedRows)
        moving |= params[row] != smoothed[row];
    return ! moving;
}

// The LFO's phase step for the smoothed rate, worked out again only when the rate moves.
VEMRA_INLINE std::uint64_t Engine::lfoStep()
{
    if (smoothed[param::rate] != lfoStepRate)
    {
        lfoStepRate = smoothed[param::rate];
        lfoStepCycles = Phase::step ((double) lfoStepRate / sampleRate);
    }
    return lfoStepCycles;
}

// Nothing sounds, the decimator and the chorus line hold only zeros, and the parameters no
// longer move: every tick gives exactly (0, 0) until an event changes one of these.
bool Engine::isSilent() const
{
    for (const auto& voice : voices)
        if (voice.isSounding())
            return false;
    return decimator.holdsOnlyZeros() && chorus.holdsOnlyZeros() && parametersSettled();
}

// Ticks of a silent engine: only the phases that run on (and a wet share still gliding)
// move, exactly as the full tick would move them.
void Engine::skipSilent (int ticks)
{
    lfoPhase.advance (lfoStep(), ticks);
    chorus.skipSilent (ticks, smoothed[param::chorus], smoothing);
    skipped += (std::uint64_t) ticks;
}

StereoSample Engine::tick()
{
    StereoSample s;
    render (&s.left, &s.right, 1);
    return s;
}

void Engine::render (float* left, float* right, int count)
{
    followPlayingRows();
    for (int i = 0; i < count;)
    {
        if (skipSilence && isSilent())
        {
            skipSilent (count - i);
            for (; i < count; ++i)
                left[i] = right[i] = 0.0f;
            return;
        }
        i += renderRun (left + i, right + i, std::min (count - i, chunkTicks));
    }
}

// The voices sounding at the start of a run go into the lanes in voice order, with their
// oscillator, filter and noise state. Returns how many.
int Engine::gatherVoices()
{
    // A sustaining envelope stays where it is for the whole run: only a note-off, between runs,
    // moves it on.
    allSustained = true;
    lanesGlide = lanesScaled = false;
    lanesExpressive = mpe || params[param::pressureCutoff] != 0.0f || params[param::pressureVibrato] != 0.0f
                      || params[param::slideCutoff] != 0.0f || playedMode == voiceMode::unison;
    int count = 0;
    for (int i = 0; i < numVoices; ++i)
    {
        const Voice& voice = voices[(std::size_t) i];
        if (! voice.isSounding())
            continue;
        const auto j = (std::size_t) count++;
        laneVoice[j] = i;
        lanes.phase[j] = voice.phase;
        lanes.s1[j] = voice.ladder[0];
        lanes.s2[j] = voice.ladder[1];
        lanes.s3[j] = voice.ladder[2];
        lanes.s4[j] = voice.ladder[3];
        lanes.noise[j] = voice.noiseState;
        laneNotes.note[j] = (float) voice.note;
        laneNotes.keyOffset[j] = voice.keyOffset;
        const float keySteps = (float) (voice.note - keyFollowCentre) * params[param::keyFollow];
        lanes.keyOctaves[j] = (double) keySteps / keyFollowSteps;
        laneNotes.velocity[j] = voice.velocity;
        laneNotes.bend[j] = bend[(std::size_t) voice.channel];
        laneNotes.modWheel[j] = modWheel[(std::size_t) voice.channel];
        allSustained &= voice.env.stage == Envelope::Sustain && voice.fadeLeft == 0;

        laneNotes.glide[j] = voice.glideOffset;
        laneNotes.levelScale[j] = voice.levelScale * voice.noteGain;
        lanesGlide |= voice.glideStep != 0.0;
        lanesScaled |= laneNotes.levelScale[j] != 1.0f;
        if (lanesExpressive || voice.unisonOffset != 0.0 || voice.noteTuning != 0.0f)
            expressionOfLane (voices[(std::size_t) i], j);
    }

    // The kernel's last group of lanes may have lanes past the sounding ones. They are computed
    // but never heard, and they take copies of the first lane: left with the inputs of a voice
    // that stopped, they would have jumps and curves of their own, and every lane of a group
    // works through any lane's jump.
    filledLanes = count;
    if (count > 0)
    {
        const int group = voiceKernel (path, count).lanes;
        filledLanes = std::min ((count + group - 1) / group * group, numVoices);
    }
    for (auto j = (std::size_t) count; j < (std::size_t) filledLanes; ++j)
    {
        for (auto* lane : { &lanes.phase, &lanes.s1, &lanes.s2, &lanes.s3, &lanes.s4, &lanes.keyOctaves })
            (*lane)[j] = (*lane)[0];
        lanes.noise[j] = lanes.noise[0];
        for (auto* lane : { &laneNotes.note, &laneNotes.velocity, &laneNotes.bend, &laneNotes.modWheel, &laneNotes.levelScale })
            (*lane)[j] = (*lane)[0];
        laneNotes.keyOffset[j] = laneNotes.keyOffset[0];
        laneNotes.glide[j] = laneNotes.glide[0];
    }
    return count;
}

// A mixer level as the voices take it. A level gliding toward 0 in single precision stops
// short of it (about 2e-43, or 3e-36 with denormals flushed) once a program without that
// source is chosen; the voice kernel leaves out a source at level 0, and below 2^-60 one adds
// less than 2^-58 to the mix at any swing: far below what the output can show, so it counts
// as 0 rather than cost a source's work at every step.
static double sourceLevel (float level)
{
    return std::abs (level) < 0x1p-60f ? 0.0 : (double) level;
}

// Everything a lane's voice needs from its own state at one tick of the run, and what the
// lanes share at that tick. A voice that stopped sounding earlier in the run gets level 0 and
// no fade, so it adds nothing.
template <int W>
VEMRA_INLINE void Engine::voiceInputs (int tick, int count)
{
    const auto t = (std::size_t) tick;
    const float attackMs = params[param::attack];
    const float decayMs = params[param::decay];
    const float sustain = smoothed[param::sustain];

    const double lfoAmount = (double) smoothed[param::lfo];
    PitchFrame pitch;
    pitch.octave = params[param::octave];
    pitch.tuneSemitones = 0.01 * (double) smoothed[param::tune];
    pitch.bendRange = smoothed[param::bend];
    pitch.lfoVibrato = std::max (-lfoAmount, 0.0);

    const double filterVelocity = (double) smoothed[param::filterVelocity];
    const float ampVelocity = smoothed[param::ampVelocity];
    const double fadeTicks = std::max (stealFadeSeconds * sampleRate, 1.0);

    // Held notes: every lane takes the sustain level, with no curve and no fade.
    if (allSustained)
    {
        for (auto* lane : { &lanes.discharging, &lanes.dischargeAt, &lanes.dischargeScale, &lanes.dischargeOffset, &lanes.fade })
            (*lane)[t].fill (0.0);
        lanes.plainLevel[t].fill ((double) sustain);
    }
    else
    {
        const double attackStep = Envelope::stepPerTick (attackMs, sampleRate);
        const double decayStep = Envelope::stepPerTick (decayMs, sampleRate);
        for (std::size_t j = 0; j < (std::size_t) count; ++j)
        {
            Voice& voice = voices[(std::size_t) laneVoice[j]];

            // The envelope may end in this call; the voice still renders this tick, at level 0.
            // A voice whose envelope ended before renders at level 0 only for its fade.
            const Envelope::Move move = voice.env.move (attackStep, decayStep, sustain);
            lanes.discharging[t][j] = move.discharging ? 1.0 : 0.0;
            lanes.dischargeAt[t][j] = move.at;
            lanes.dischargeScale[t][j] = move.scale;
            lanes.dischargeOffset[t][j] = move.offset;
            lanes.plainLevel[t][j] = (double) move.level;

            lanes.fade[t][j] = 0.0;
            if (voice.fadeLeft >= 1)
            {
                lanes.fade[t][j] = voice.fadeLeft * voice.fadeFrom / fadeTicks;
                --voice.fadeLeft;
            }
        }

        for (auto j = (std::size_t) count; j < (std::size_t) filledLanes; ++j)
        {
            lanes.discharging[t][j] = lanes.discharging[t][0];
            lanes.dischargeAt[t][j] = lanes.dischargeAt[t][0];
            lanes.dischargeScale[t][j] = lanes.dischargeScale[t][0];
            lanes.dischargeOffset[t][j] = lanes.dischargeOffset[t][0];
            lanes.plainLevel[t][j] = lanes.plainLevel[t][0];
            lanes.fade[t][j] = 0.0;
        }
    }

    // A glide moves the lanes' pitch at every tick; Unison scales their level. Without either
    // the inputs are those of the plain voice.
    if (lanesGlide)
        moveGlides (count);

    // The rest for all lanes, W at a time, each lane as one voice's plain formulas: the pitch
    // and velocity's shares of the cutoff sweep and of the level ("ampVelocity" 0 leaves
    // velocity out of the level; 1 makes the level proportional to it). Groups of one register
    // each: GCC builds a vector wider than the target's registers, and every scalar spread
    // across one, through memory, where a load waits for the stores it spans.
    using Floats = simd::F32<W>;
    using Doubles = simd::F64<W>;
    static_assert (numVoices % W == 0, "the lanes go in whole groups");
    for (std::size_t j = 0; j < (std::size_t) numVoices; j += W)
    {
        auto floats = [j] (const std::array<float, numVoices>& a) __attribute__ ((always_inline)) { Floats v; std::memcpy (&v, a.data() + j, sizeof v); return v; };
        auto store = [j] (auto& to, auto v) __attribute__ ((always_inline)) { std::memcpy (to.data() + j, &v, sizeof v); };
        const Floats velocity = floats (laneNotes.velocity);
        Doubles keyOffset;
        std::memcpy (&keyOffset, laneNotes.keyOffset.data() + j, sizeof keyOffset);
        if (lanesGlide)
        {
            Doubles glide;
            std::memcpy (&glide, laneNotes.glide.data() + j, sizeof glide);
            keyOffset = keyOffset + glide;
        }
        store (lanes.steadySemitones[t], steadySemitones<W> (pitch, floats (laneNotes.note), keyOffset, floats (laneNotes.bend)));
        store (lanes.vibratoDepth[t], vibratoDepth<W> (pitch, floats (laneNotes.modWheel)));
        store (lanes.velocityShare[t], filterVelocity * __builtin_convertvector (velocity, Doubles) + 1.0 - filterVelocity);
        const Floats velocityFactor = ampVelocity * velocity + (1.0f - ampVelocity);
        store (lanes.velocityFactor[t], lanesScaled ? velocityFactor * floats (laneNotes.levelScale) : velocityFactor);
    }

    VoiceTickShared& shared = tickShared[t];
    shared.lfoOctaves = lfoCutoffOctaves * std::max (lfoAmount, 0.0);   // times the LFO's value, once it is known
    shared.envelopeOctaves = smoothed[param::envAmount] * envelopeCutoffOctaves;
    shared.cutoffHz = (double) smoothed[param::cutoff];
    shared.highestHz = std::min (maxCutoffPerRate * sampleRate, maxCutoffHz);
    shared.stepRate = oversampling * sampleRate;
    shared.feedback = maxFeedback * (double) smoothed[param::resonance];
    shared.triangle = sourceLevel (smoothed[param::triangle]);
    shared.saw = sourceLevel (smoothed[param::saw]);
    shared.square = sourceLevel (smoothed[param::square]);
    shared.sub1 = sourceLevel (smoothed[param::sub1]);
    shared.sub2 = sourceLevel (smoothed[param::sub2]);
    shared.noise = sourceLevel (smoothed[param::noise]);
}

// The kernel computes all lanes together over the run's ticks, and their state goes back.
void Engine::renderVoices (int count, int ticks, double* sums)
{
    if (count == 0)
        return;

    const VoiceKernelChoice kernel = voiceKernel (path, count);
    for (int first = 0; first < count; first += kernel.lanes)
        kernel.kernel (lanes, tickShared.data(), triangleTable, first, std::min (kernel.lanes, count - first), ticks, sums);

    for (std::size_t j = 0; j < (std::size_t) count; ++j)
    {
        Voice& voice = voices[(std::size_t) laneVoice[j]];
        voice.phase = lanes.phase[j];
        voice.ladder = { lanes.s1[j], lanes.s2[j], lanes.s3[j], lanes.s4[j] };
        voice.noiseState = lanes.noise[j];
        voice.env.level = lanes.level[j];
        // A finished voice leaves nothing behind for the fade of the next note that takes it.
        voice.lastOut = voice.isSounding() ? lanes.lastOut[j] : 0.0;
    }
}

VEMRA_INLINE double Engine::mainGain (float volumeDb)
{
    if (volumeDb != gainVolumeDb)
    {
        gainVolumeDb = volumeDb;
        gainForVolume = std::pow (10.0, (double) volumeDb / 20.0);
    }
    return gainForVolume;
}

// sin (2 pi (cycles + offset)) for each tick of a run: the sines side by side in lanes, W
// ticks at a time, rather than each waiting for the one before it. Each equals the sine of
// one double (an offset of 0 adds exactly nothing to a phase).
template <int W>
static VEMRA_INLINE void sinesOfRun (double (&cycles)[chunkTicks], double offset, int ticks, double (&sines)[chunkTicks])
{
    static_assert (chunkTicks % W == 0, "a run's sines go in whole groups");
    for (int first = 0; first < ticks; first += W)
    {
        simd::F64<W> x;
        std::memcpy (&x, cycles + first, sizeof x);
        const simd::F64<W> y = fastmath::sin (twoPi * (x + offset));
        std::memcpy (sines + first, &y, sizeof y);
    }
}

// The run's step sums through overdrive, decimator, chorus, main level and limiter. Each
// part runs over all the run's ticks before the next starts: the ticks' work is independent
// but for a little state, so their long chains (the decimator's sum, the chorus sweep's
// sines, the limiter's hyperbolic tangent) overlap.
template <int W>
VEMRA_INLINE void Engine::outputStageBody (const double* sums, int ticks, float* left, float* right)
{
    static_assert (chunkTicks * oversampling + firLength - 1 <= (int) Decimator::lineLength, "a run's steps fit the decimator's line");
    decimator.makeRoom (ticks * oversampling);
    bool driven = false;
    for (int t = 0; t < ticks; ++t)
        driven |= ! overdriveSkips (outputFrames[(std::size_t) t].drive);
    if (! driven)
    {
        for (int i = 0; i < ticks * oversampling; ++i)
            decimator.append (sums[i]);
    }
    else
    {
        // The saturation of the run's steps side by side, W steps at a time, rather than each
        // step's hyperbolic tangent waiting for the one before it. Each lane gives what its
        // step would give alone: the same operations, and the input itself where its tick's
        // drive is skipped.
        static_assert (oversampling == 4 && (W <= oversampling || (W == 8 && chunkTicks % 2 == 0)), "a run's overdrive goes in whole groups of steps");
        double out[chunkTicks * oversampling];
        for (int i = 0; i < ticks * oversampling; i += W)
        {
            using Steps = simd::F64<W>;
            Steps a, drive;
            std::memcpy (&a, sums + i, sizeof a);
            const double first = outputFrames[(std::size_t) (i / oversampling)].drive;
            if constexpr (W <= oversampling)
                drive = Steps {} + first;
            else
            {
                const double second = outputFrames[(std::size_t) (i / oversampling + 1)].drive;
                drive = Steps { first, first, first, first, second, second, second, second };
            }
            const Steps y = overdriveSkips (drive) ? a : overdriveFormula (a, drive);
            std::memcpy (out + i, &y, sizeof y);
        }
        for (int i = 0; i < ticks * oversampling; ++i)
            decimator.append (out[i]);
    }
    double dry[chunkTicks];
    for (int t = 0; t < ticks; ++t)
        dry[t] = decimator.output ((ticks - 1 - t) * oversampling);

    if (! chorus.prepared())
    {
        for (int t = 0; t < ticks; ++t)
            left[t] = right[t] = 0.0f;
        return;
    }

    double sweep[chunkTicks] {}, leftSine[chunkTicks], rightSine[chunkTicks];
    chorus.advanceSweep (ticks, sweep);
    sinesOfRun<W> (sweep, 0.0, ticks, leftSine);
    sinesOfRun<W> (sweep, 0.25, ticks, rightSine);
    Chorus::Wet wet[chunkTicks];
    double mix[chunkTicks];
    for (int t = 0; t < ticks; ++t)
    {
        wet[t] = chorus.process (dry[t], outputFrames[(std::size_t) t].chorus, smoothing, leftSine[t], rightSine[t]);
        mix[t] = chorus.mix;
    }

    // The limiter: tanh keeps every output sample inside (-1, 1). The run's arguments first,
    // left and right of each tick side by side, then their tangents W at a time.
    double limited[2 * chunkTicks] {};
    for (int t = 0; t < ticks; ++t)
    {
        const double gain = mainGain (outputFrames[(std::size_t) t].volumeDb);
        const double dryShare = dry[t] * (1.0 - mix[t]);
        limited[2 * t] = gain * (dryShare + mix[t] * wet[t].left);
        limited[2 * t + 1] = gain * (dryShare + mix[t] * wet[t].right);
    }
    static_assert ((2 * chunkTicks) % W == 0, "a run's limiter goes in whole groups");
    for (int first = 0; first < 2 * ticks; first += W)
    {
        simd::F64<W> x;
        std::memcpy (&x, limited + first, sizeof x);
        x = fastmath::tanh (x);
        std::memcpy (limited + first, &x, sizeof x);
    }
    for (int t = 0; t < ticks; ++t)
    {
        left[t] = (float) limited[2 * t];
        right[t] = (float) limited[2 * t + 1];
    }
}

// Up to `count` ticks, as many calls of tick() would give them: first every tick's parameters,
// LFO and voice inputs, then the voices over all those ticks, then the output stage. The run
// ends after the tick at which the last voice stops sounding, so that the next tick asks
// again whether the engine is silent, as it would have one tick at a time; without sounding
// voices a run is one tick. Returns the number of ticks rendered.
template <int W>
VEMRA_INLINE int Engine::renderRunBody (float* left, float* right, int count)
{
    const int voiceCount = gatherVoices();
    int ticks = voiceCount == 0 ? 1 : count;

    // One free-running sine LFO serves all voices; its phase advances before it is read.
    double lfoCycles[chunkTicks] {};
    for (int t = 0; t < ticks; ++t)
    {
        smoothParameters();
        lfoPhase.advance (lfoStep());
        lfoCycles[t] = lfoPhase.cycles();

        outputFrames[(std::size_t) t] = { (double) smoothed[param::drive], smoothed[param::chorus], smoothed[param::volume] };
        if (voiceCount == 0)
            continue;
        voiceInputs<W> (t, voiceCount);

        bool sounding = false;
        for (int j = 0; j < voiceCount; ++j)
            sounding |= voices[(std::size_t) laneVoice[(std::size_t) j]].isSounding();
        if (! sounding)
            ticks = t + 1;
    }

    if (voiceCount > 0)
    {
        double lfo[chunkTicks];
        sinesOfRun<W> (lfoCycles, 0.0, ticks, lfo);
        for (int t = 0; t < ticks; ++t)
        {
            tickShared[(std::size_t) t].twoLfo = 2.0 * lfo[t];
            tickShared[(std::size_t) t].lfoOctaves *= lfo[t];
        }
    }

    double sums[chunkTicks * oversampling] {};
    renderVoices (voiceCount, ticks, sums);
    outputStageBody<W> (sums, ticks, left, right);
    return ticks;
}

// A run is built for the x86 targets too: its per-tick inputs and its output stage take the
// same operations in the same order (no fused multiply-adds anywhere), in groups as wide as
// the target's registers (Targets.h). (The voice kernel is built per target in files of its
// own; the run, which works on the engine's members, through target attributes: every helper
// it calls is inlined into each copy.) The NEON path's run is the portable one: on arm64 the
// default flags already give NEON's registers, and the run fuses nothing.

int Engine::renderRun (float* left, float* right, int count)
{
#if defined(__x86_64__)
    if (path == simd::Path::avx512)
        return renderRunAvx512 (left, right, count);
    if (path == simd::Path::avx2)
        return renderRunAvx2 (left, right, count);
#endif
    return renderRunPortable (left, right, count);
}

int Engine::renderRunPortable (float* left, float* right, int count)
{
    return renderRunBody<simd::target (simd::Path::portable).lanes> (left, right, count);
}

#if defined(__x86_64__)
__attribute__ ((target (VEMRA_AVX2_FEATURES))) int Engine::renderRunAvx2 (float* left, float* right, int count)
{
    return renderRunBody<simd::target (simd::Path::avx2).lanes> (left, right, count);
}

__attribute__ ((target (VEMRA_AVX512_FEATURES))) int Engine::renderRunAvx512 (float* left, float* right, int count)
{
    return renderRunBody<simd::target (simd::Path::avx512).lanes> (left, right, count);
}
#endif

} // namespace vemra
