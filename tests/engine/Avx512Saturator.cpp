// Built with the AVX-512 target's flags (like VoiceKernelAvx512.cpp): the kernel's saturator
// for FastMathTest, which calls it only where the processor runs AVX-512.

#include "FastMath.h"

#include <immintrin.h>

#include <cstring>

namespace vemra::saturatorTest
{
#include "LanesX86.inc"

template <int N>
void lanes (const double* x, double* out)
{
    vemra::simd::F64<N> v;
    std::memcpy (&v, x, sizeof v);
    v = saturate<N> (v * saturatorScale);
    std::memcpy (out, &v, sizeof v);
}
} // namespace vemra::saturatorTest

void avx512SaturatorLanes (int n, const double* x, double* out)
{
    if (n == 2)
        vemra::saturatorTest::lanes<2> (x, out);
    else if (n == 4)
        vemra::saturatorTest::lanes<4> (x, out);
    else
        vemra::saturatorTest::lanes<8> (x, out);
}
