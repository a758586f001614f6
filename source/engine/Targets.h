#pragma once

namespace vemra::simd
{

// The instruction sets the engine's hot code is built for, widest first. Each has one record
// here; its voice kernel is built in a file of its own with its compiler flags
// (VoiceKernelAvx512.cpp, VoiceKernelAvx2.cpp, VoiceKernelPortable.cpp, and
// source/engine/CMakeLists.txt), from one body (VoiceKernelBody.inc) over that family's lane
// operations (LanesX86.inc, LanesPortable.inc). The choice at run time is made once, when an
// engine is created (VoiceKernel.h).
enum class Path : int { avx512, avx2, portable };
constexpr int numPaths = 3;

struct Target
{
    Path path;
    const char* name;      // as VEMRA_SIMD names it
    int lanes;             // the widest group of voices its kernel takes at once
    bool fused;            // fused multiply-adds in the kernel
    bool x86Only;          // built on x86-64 only
};

inline constexpr Target targets[numPaths] {
    { Path::avx512, "avx512", 8, true, true },
    { Path::avx2, "avx2", 4, true, true },
    // Plain double arithmetic in pairs: SSE2 on x86-64, NEON on arm64, and the same output on both.
    { Path::portable, "portable", 2, false, false },
};

// The x86 targets' features as GCC's and clang's target attribute names them, for the run's
// copies in Engine.cpp; the kernels' files take the same as compiler flags (CMakeLists.txt).
#define VEMRA_AVX512_FEATURES "avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"
#define VEMRA_AVX2_FEATURES "avx2,fma"

constexpr const Target& target (Path path) { return targets[(int) path]; }

} // namespace vemra::simd
