#pragma once

#include "EngineConstants.h"
#include "Simd.h"
#include "Targets.h"
#include "TriangleTable.h"

#include <array>
#include <cstdint>

namespace vemra
{

// The voice kernel renders a run of up to this many ticks at once.
constexpr int chunkTicks = 16;

// The sounding voices of a run of ticks side by side, one lane each in voice order, for the
// voice kernel: their oscillator, filter and noise state (loaded before the run and stored
// after it), what each lane's values are computed from at each tick of the run, and what the
// kernel returns. Lanes past the sounding count in the kernel's last group hold copies of the
// first lane (Engine::gatherVoices); the kernel leaves them out of the sums.
struct VoiceLanes
{
    using Doubles = std::array<double, numVoices>;
    using Floats = std::array<float, numVoices>;
    template <typename T> using PerTick = std::array<T, chunkTicks>;

    alignas (64) Doubles phase {};
    alignas (64) Doubles s1 {};
    alignas (64) Doubles s2 {};
    alignas (64) Doubles s3 {};
    alignas (64) Doubles s4 {};
    alignas (64) std::array<std::uint32_t, numVoices> noise {};
    alignas (64) Doubles keyOctaves {};       // key follow, in octaves (a run changes neither key nor knob)

    // Per tick of the run:
    alignas (64) PerTick<Doubles> steadySemitones {};  // the pitch without vibrato, 69 is 440 Hz
    alignas (64) PerTick<Doubles> vibratoDepth {};     // the vibrato's semitones per unit of twoLfo
    alignas (64) PerTick<Doubles> discharging {};      // 1 where the envelope's level comes from its curve
    alignas (64) PerTick<Doubles> dischargeAt {};      //   the curve's position,
    alignas (64) PerTick<Doubles> dischargeScale {};   //   scaled by this
    alignas (64) PerTick<Doubles> dischargeOffset {};  //   and raised by this
    alignas (64) PerTick<Doubles> plainLevel {};       // the envelope's level elsewhere
    alignas (64) PerTick<Doubles> velocityShare {};    // how much of the envelope sweep reaches the cutoff
    alignas (64) PerTick<Floats> velocityFactor {};    // velocity's share of the level
    alignas (64) PerTick<Doubles> fade {};             // the steal fade's term

    alignas (64) Floats level {};             // out: the envelope's level at the run's last tick
    alignas (64) Doubles lastOut {};          // out: each voice's output at the last step
};

// What every lane shares in one tick.
struct VoiceTickShared
{
    double twoLfo = 0.0;         // twice the LFO's value
    double lfoOctaves = 0.0;
    float envelopeOctaves = 0.0f;
    double cutoffHz = 1000.0;
    double highestHz = 20000.0;
    double stepRate = oversampling * defaultSampleRate;
    double feedback = 0.0;       // the ladder's k
    double triangle = 0.0, saw = 0.0, square = 0.0, sub1 = 0.0, sub2 = 0.0, noise = 0.0;
};

// Renders `count` lanes from lane `first` for `ticks` ticks (shared holds one record per
// tick) and adds each lane's output to the step sums, four per tick, lane by lane in order.
using VoiceKernel = void (*) (VoiceLanes&, const VoiceTickShared* shared, const TriangleTable&, int first, int count, int ticks, double* sums);

// The kernel of a target (Targets.h) for up to `count` lanes, with the number of lanes it
// takes at once: the smallest group of 2, 4 or 8 that holds them, up to the target's lanes.
struct VoiceKernelChoice
{
    VoiceKernel kernel;
    int lanes;
};
VoiceKernelChoice voiceKernel (simd::Path path, int count);

// Whether this build holds a target and this processor runs its instructions; the portable
// one always.
bool pathSupported (simd::Path path);
simd::Path fastestPath();

// The path an engine takes: the one `request` names (a target's name, Targets.h) where the
// processor runs it, else the fastest it runs, with one line on standard error saying so; the
// fastest without a request. pathFromEnvironment() asks the variable VEMRA_SIMD, which lets
// a user step around a faulty path and a benchmark compare paths through a real host.
simd::Path chosenPath (const char* request);
simd::Path pathFromEnvironment();

} // namespace vemra
