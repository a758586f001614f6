#include "VoiceKernel.h"

#include "Cutoff.h"
#include "Envelope.h"
#include "FastMath.h"
#include "Pitch.h"
#include "VoiceLevel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

// The voice kernel: every part of a voice's tick, computed for all sounding voices at once
// in vector lanes. Each lane follows the plain formulas of one voice; the exponentials,
// tangents and hyperbolic tangents come from FastMath.h instead of the library, and the
// ladder's step is rearranged (same values, a few units in the last place apart) so that
// little of it waits for the previous step. The body is written once and built
// for three instruction sets through target options; the run-time choice picks the
// widest one the processor has.

namespace vemra
{
namespace
{
    using simd::Path;

    // Each voice's white noise: a 32-bit xorshift (13, 17, 5) per step, its state mapped onto
    // [-1, 1) by 2^-31.
    constexpr double noiseScale = 1.0 / 2147483648.0;

    template <int N> using D = simd::F64<N>;
    template <int N> using F = simd::F32<N>;
    template <int N> using M = simd::I64<N>;
    template <int N> using I = simd::I32<N>;
    template <int N> using U = simd::U32<N>;

} // namespace

// One copy of the kernel per instruction set, each compiled for it through GCC's target
// options (VEMRA_WIDE_PATHS, Simd.h).
#if VEMRA_WIDE_PATHS
#pragma GCC push_options
#pragma GCC target ("avx512f,avx512dq,avx512vl,avx512bw")
namespace avx512Kernel
{
    constexpr simd::Path path = simd::Path::avx512;
#include "VoiceKernelLanes.inc"
} // namespace avx512Kernel
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target ("avx2")
namespace avx2Kernel
{
    constexpr simd::Path path = simd::Path::avx2;
#include "VoiceKernelLanes.inc"
} // namespace avx2Kernel
#pragma GCC pop_options
#endif

namespace sse2Kernel
{
    constexpr simd::Path path = simd::Path::sse2;
#include "VoiceKernelLanes.inc"
} // namespace sse2Kernel

namespace
{
    using simd::Path;

    constexpr VoiceKernel kernels[simd::numPaths][3] {
#if VEMRA_WIDE_PATHS
        { avx512Kernel::lanes2, avx512Kernel::lanes4, avx512Kernel::lanes8 },
        { avx2Kernel::lanes2, avx2Kernel::lanes4, avx2Kernel::lanes8 },
#else
        { sse2Kernel::lanes2, sse2Kernel::lanes4, sse2Kernel::lanes8 },
        { sse2Kernel::lanes2, sse2Kernel::lanes4, sse2Kernel::lanes8 },
#endif
        { sse2Kernel::lanes2, sse2Kernel::lanes4, sse2Kernel::lanes8 },
    };
} // namespace

VoiceKernelChoice voiceKernel (simd::Path path, int count)
{
    // Lanes wider than the registers are split by the compiler into slow pieces; the widest
    // kernel of a path is the one that fills its registers.
    const int widest = path == Path::avx512 ? 2 : (path == Path::avx2 ? 1 : 0);
    const int width = std::min (count <= 2 ? 0 : (count <= 4 ? 1 : 2), widest);
    return { kernels[(int) path][width], 2 << width };
}

bool pathSupported (simd::Path path)
{
    if (! VEMRA_WIDE_PATHS && path != Path::sse2)
        return false;

    switch (path)
    {
        case Path::avx512:
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                   && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512bw");
        case Path::avx2:
            // The kernel's hyperbolic tangent uses fused multiply-adds on this path.
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        case Path::sse2:
        default:
            return true;
    }
}

simd::Path fastestPath()
{
    for (const Path path : { Path::avx512, Path::avx2 })
        if (pathSupported (path))
            return path;
    return Path::sse2;
}

} // namespace vemra
