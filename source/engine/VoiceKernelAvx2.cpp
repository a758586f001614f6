// The voice kernel for AVX2 with FMA, built with that target's flags.
#include "VoiceKernelTargets.h"

#include <immintrin.h>

namespace vemra::avx2
{
#include "LanesX86.inc"
#include "VoiceKernelBody.inc"

const KernelsByWidth kernels { lanes<2>, lanes<4>, nullptr };
} // namespace vemra::avx2
