// The voice kernel for arm64's NEON with its fused multiply-adds, built with the default flags:
// every arm64 processor has both.
#include "VoiceKernelTargets.h"

#include <arm_neon.h>

namespace vemra::neon
{
#include "LanesNeon.inc"
#include "VoiceKernelBody.inc"

const KernelsByWidth kernels { lanes<2>, nullptr, nullptr };
} // namespace vemra::neon
