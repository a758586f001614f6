// The voice kernel for AVX-512 (with AVX2 and FMA), built with that target's flags.
#include "VoiceKernelTargets.h"

#include <immintrin.h>

namespace vemra::avx512
{
#include "LanesX86.inc"
#include "VoiceKernelBody.inc"

const KernelsByWidth kernels { lanes<2>, lanes<4>, lanes<8> };
} // namespace vemra::avx512
