#pragma once

namespace vemra::simd
{

// The instruction sets the engine's hot code is built for, fastest first. Each has one record
// here; its voice kernel is built in a file of its own with its compiler flags
// (VoiceKernelAvx512.cpp, VoiceKernelAvx2.cpp, VoiceKernelNeon.cpp, VoiceKernelPortable.cpp,
// and source/engine/CMakeLists.txt), from one body (VoiceKernelBody.inc) over that family's
// lane operations (LanesX86.inc, LanesNeon.inc, LanesPortable.inc). The choice at run time is
// made once, when an engine is created (VoiceKernel.h).
enum class Path : int { avx512, avx2, neon, portable };
constexpr int numPaths = 4;

// The processors a target is built for.
enum class Family : int { x86_64, arm64, every };

struct Target
{
    Path path;
    const char* name;      // as VEMRA_SIMD names it
    int lanes;             // doubles in one of its vector registers: the widest group of voices its
                           // kernel takes at once, and the groups the run works in (Engine.cpp)
    bool fused;            // fused multiply-adds in the kernel
    Family family;
};

inline constexpr Target targets[numPaths] {
    { Path::avx512, "avx512", 8, true, Family::x86_64 },
    { Path::avx2, "avx2", 4, true, Family::x86_64 },
    // Every arm64 processor has it: pairs of doubles with fused multiply-adds.
    { Path::neon, "neon", 2, true, Family::arm64 },
    // Plain double arithmetic in pairs (SSE2 on x86-64, NEON on arm64), the same output on both.
    { Path::portable, "portable", 2, false, Family::every },
};

// The family this build is for: targets of other families are not built into it.
constexpr Family builtFamily =
#if defined(__x86_64__)
    Family::x86_64;
#elif defined(__aarch64__)
    Family::arm64;
#else
    Family::every;
#endif

constexpr bool built (const Target& t) { return t.family == Family::every || t.family == builtFamily; }

// The x86 targets' features as GCC's and clang's target attribute names them, for the run's
// copies in Engine.cpp; the kernels' files take the same as compiler flags (CMakeLists.txt).
#define VEMRA_AVX512_FEATURES "avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"
#define VEMRA_AVX2_FEATURES "avx2,fma"

constexpr const Target& target (Path path) { return targets[(int) path]; }

} // namespace vemra::simd
