#pragma once

#include "EngineConstants.h"
#include "Simd.h"
#include "TriangleTable.h"

#include <array>
#include <cstdint>

namespace vemra
{

// The sounding voices of one tick side by side, one lane each in voice order, for the voice
// kernel: their oscillator, filter and envelope state (loaded before the tick and stored
// after it), what each lane's tick values are computed from, and what the kernel returns.
// Lanes past the sounding count hold whatever they last held; the kernel leaves them out
// of the sums.
struct VoiceLanes
{
    using Doubles = std::array<double, numVoices>;
    using Floats = std::array<float, numVoices>;

    alignas (64) Doubles phase {};
    alignas (64) Doubles s1 {};
    alignas (64) Doubles s2 {};
    alignas (64) Doubles s3 {};
    alignas (64) Doubles s4 {};
    alignas (64) std::array<std::uint32_t, numVoices> noise {};

    alignas (64) Doubles semitones {};        // the pitch, 69 is 440 Hz
    alignas (64) Doubles discharging {};      // 1 where the envelope's level comes from its curve
    alignas (64) Doubles dischargeAt {};      //   the curve's position,
    alignas (64) Doubles dischargeScale {};   //   scaled by this
    alignas (64) Doubles dischargeOffset {};  //   and raised by this
    alignas (64) Doubles plainLevel {};       // the envelope's level elsewhere
    alignas (64) Doubles velocityShare {};    // how much of the envelope sweep reaches the cutoff
    alignas (64) Doubles keyOctaves {};       // key follow, in octaves
    alignas (64) Floats velocityFactor {};    // velocity's share of the level
    alignas (64) Doubles fade {};             // the steal fade's term

    alignas (64) Floats level {};             // out: the envelope's level this tick
    alignas (64) Doubles lastOut {};          // out: each voice's output at the fourth step
};

// What every lane shares in one tick.
struct VoiceTickShared
{
    double lfoOctaves = 0.0;
    float envelopeOctaves = 0.0f;
    double cutoffHz = 1000.0;
    double highestHz = 20000.0;
    double stepRate = oversampling * defaultSampleRate;
    double feedback = 0.0;       // the ladder's k
    double triangle = 0.0, saw = 0.0, square = 0.0, sub1 = 0.0, sub2 = 0.0, noise = 0.0;
};

// Renders `count` lanes from lane `first` for one tick and adds each lane's output to the
// four step sums, lane by lane in order.
using VoiceKernel = void (*) (VoiceLanes&, const VoiceTickShared&, const TriangleTable&, int first, int count, double* sums);

// The kernel for an instruction set and up to `count` lanes, with the number of lanes it
// takes at once: up to 8 in AVX-512 registers, 4 in AVX2, 2 in SSE2. Fewer sounding voices
// run in narrower registers.
struct VoiceKernelChoice
{
    VoiceKernel kernel;
    int lanes;
};
VoiceKernelChoice voiceKernel (simd::Path path, int count);

// Whether this processor runs a path; sse2 always.
bool pathSupported (simd::Path path);
simd::Path fastestPath();

} // namespace vemra
