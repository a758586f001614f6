#pragma once

// What each target's file (VoiceKernelAvx512.cpp, VoiceKernelAvx2.cpp, VoiceKernelNeon.cpp,
// VoiceKernelPortable.cpp) includes before its own namespace, and the kernels each gives: one
// per group width of 2, 4 and 8 lanes, null past the target's lanes (Targets.h).

#include "Cutoff.h"
#include "Envelope.h"
#include "FastMath.h"
#include "Pitch.h"
#include "Simd.h"
#include "VoiceKernel.h"
#include "VoiceLevel.h"

#include <cstring>
#include <type_traits>

namespace vemra
{
using KernelsByWidth = VoiceKernel[3];

namespace avx512 { extern const KernelsByWidth kernels; }
namespace avx2 { extern const KernelsByWidth kernels; }
namespace neon { extern const KernelsByWidth kernels; }
namespace portable { extern const KernelsByWidth kernels; }
} // namespace vemra
