#include "VoiceKernel.h"

#include "VoiceKernelTargets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The voice kernel: every part of a voice's tick, computed for all sounding voices at once
// in vector lanes (VoiceKernelBody.inc). Here: which target's kernel runs.

namespace vemra
{
using simd::Path;

VoiceKernelChoice voiceKernel (Path path, int count)
{
    static constexpr const KernelsByWidth* byPath[simd::numPaths] {
#if defined(__x86_64__)
        &avx512::kernels, &avx2::kernels, nullptr,
#elif defined(__aarch64__)
        nullptr, nullptr, &neon::kernels,
#else
        nullptr, nullptr, nullptr,
#endif
        &portable::kernels,
    };
    // Fewer sounding voices run in narrower groups; the widest is the one that fills the
    // target's registers.
    const int lanes = std::min (count <= 2 ? 2 : (count <= 4 ? 4 : 8), simd::target (path).lanes);
    return { (*byPath[(int) path])[lanes / 4], lanes };
}

bool pathSupported (Path path)
{
    if (! simd::built (simd::target (path)))
        return false;
#if defined(__x86_64__)
    __builtin_cpu_init();
    switch (path)
    {
        case Path::avx512:
            return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512vl")
                   && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        case Path::avx2:
            return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
        default:
            return true;
    }
#else
    // NEON with its fused multiply-adds is part of every arm64 processor.
    return true;
#endif
}

Path fastestPath()
{
    for (const simd::Target& t : simd::targets)
        if (pathSupported (t.path))
            return t.path;
    return Path::portable;
}

Path chosenPath (const char* request)
{
    if (request == nullptr || *request == '\0')
        return fastestPath();
    for (const simd::Target& t : simd::targets)
        if (std::strcmp (request, t.name) == 0)
        {
            if (pathSupported (t.path))
                return t.path;
            const Path fallback = fastestPath();
            std::fprintf (stderr, "VEMRA_SIMD=%s: this processor lacks it; using %s\n", request, simd::target (fallback).name);
            return fallback;
        }
    std::string known;
    for (const simd::Target& t : simd::targets)
        if (simd::built (t))
            known += (known.empty() ? "" : ", ") + std::string (t.name);
    const Path fallback = fastestPath();
    std::fprintf (stderr, "VEMRA_SIMD=%s: not one of %s; using %s\n", request, known.c_str(), simd::target (fallback).name);
    return fallback;
}

Path pathFromEnvironment() { return chosenPath (std::getenv ("VEMRA_SIMD")); }

} // namespace vemra
