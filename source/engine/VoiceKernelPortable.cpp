// The voice kernel in plain double arithmetic, built with the compiler's default flags.
#include "VoiceKernelTargets.h"

namespace vemra::portable
{
#include "LanesPortable.inc"
#include "VoiceKernelBody.inc"

const KernelsByWidth kernels { lanes<2>, nullptr, nullptr };
} // namespace vemra::portable
