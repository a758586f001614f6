#pragma once

#include "Simd.h"

#include <type_traits>

namespace vemra::fastmath
{

// Exponential, hyperbolic tangent, tangent and sine for the engine's hot paths, written once
// for plain doubles and for lanes of doubles (T is double or simd::F64<N>). Each is accurate
// to a few units in the last place over the ranges the engine uses (the tests hold them to
// the standard library), so they change the sound by nothing a float output can show. No
// library calls and no look-ups in memory: the lanes run in vector registers throughout.

using simd::bitsOf;
using simd::fromBits;

// a * b + c, a * b - c and c - a * b, each product and sum rounded on its own. The voice
// kernel's copies for instruction sets with fused multiply-adds pass their own arithmetic
// (Lanes*.inc) to the functions below, which round each form once: the same names, so one
// body serves both.
struct Plain
{
    template <typename T> static VEMRA_INLINE T mulAdd (T a, T b, T c) { return a * b + c; }
    template <typename T> static VEMRA_INLINE T mulSub (T a, T b, T c) { return a * b - c; }
    template <typename T> static VEMRA_INLINE T negMulAdd (T a, T b, T c) { return c - a * b; }
};

// 1.5 * 2^52: adding and subtracting it rounds a double below 2^51 to the nearest integer,
// and leaves that integer in the low bits of the sum's pattern.
constexpr double roundingShift = 0x1.8p52;

// ln 2 split so that k * ln2High is exact for every |k| < 2^11.
constexpr double ln2High = 6.93147180369123816490e-01;
constexpr double ln2Low = 1.90821492927058770002e-10;
constexpr double ln2 = 0.69314718055994530942;
constexpr double log2e = 1.44269504088896338700;

// a[0] + a[1] x + ... + a[11] x^11 in Estrin's scheme: neighbouring terms paired, then the pairs
// paired, which keeps the chain of dependent steps short.
template <typename Ar, typename T>
VEMRA_INLINE T estrin11 (T x, const double (&a)[12])
{
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T x8 = x4 * x4;
    auto c = [] (double v) __attribute__ ((always_inline)) { return T {} + v; };
    const T e0 = Ar::mulAdd (c (a[1]), x, c (a[0])), e1 = Ar::mulAdd (c (a[3]), x, c (a[2])), e2 = Ar::mulAdd (c (a[5]), x, c (a[4])),
            e3 = Ar::mulAdd (c (a[7]), x, c (a[6])), e4 = Ar::mulAdd (c (a[9]), x, c (a[8])), e5 = Ar::mulAdd (c (a[11]), x, c (a[10]));
    const T f0 = Ar::mulAdd (e1, x2, e0), f1 = Ar::mulAdd (e3, x2, e2), f2 = Ar::mulAdd (e5, x2, e4);
    return Ar::mulAdd (f2, x8, Ar::mulAdd (f1, x4, f0));
}

// The Taylor coefficients of (e^r - 1) / r to r^11, 1 / (n + 1)!.
inline constexpr double expm1QuotientSeries[12] { 1.0, 1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720, 1.0 / 5040,
                                                  1.0 / 40320, 1.0 / 362880, 1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600 };

// (e^r - 1) / r for |r| <= ln(2) / 2: the Taylor series to r^11 (the first term left out is
// below 5e-16 of the result).
template <typename Ar, typename T>
VEMRA_INLINE T expm1Quotient (T r)
{
    return estrin11<Ar> (r, expm1QuotientSeries);
}

// e^r - 1 for |r| <= ln(2) / 2.
template <typename Ar, typename T>
VEMRA_INLINE T expm1Reduced (T r) { return r * expm1Quotient<Ar> (r); }

// 2^k for the integer k held in the low bits of the pattern of k + roundingShift.
template <typename T, typename U>
VEMRA_INLINE T powerOfTwo (U shiftedBits)
{
    const U k = shiftedBits - bitsOf (roundingShift);
    return fromBits ((k + 1023) << 52);
}

// 2^k and e^r - 1 with e^y = 2^k e^r, for |y| below about 700.
template <typename Ar, typename T>
VEMRA_INLINE void reduceExp (T y, T& scale, T& p)
{
    const T shifted = Ar::mulAdd (y, T {} + log2e, T {} + roundingShift);
    const T k = shifted - roundingShift;
    const T r = Ar::mulAdd (k, T {} - ln2Low, Ar::mulAdd (k, T {} - ln2High, y));
    scale = powerOfTwo<T> (bitsOf (shifted));
    p = expm1Reduced<Ar> (r);
}

template <typename Ar = Plain, typename T>
VEMRA_INLINE T exp (T y)
{
    T scale, p;
    reduceExp<Ar> (y, scale, p);
    return Ar::mulAdd (scale, p, scale);
}

template <typename Ar = Plain, typename T>
VEMRA_INLINE T exp2 (T x)
{
    const T shifted = x + roundingShift;
    const T k = shifted - roundingShift;
    const T scale = powerOfTwo<T> (bitsOf (shifted));
    const T p = expm1Reduced<Ar> ((x - k) * ln2);
    return Ar::mulAdd (scale, p, scale);
}

// (2^f - 1) / f for |f| <= 1/2: the series of expm1Quotient in f ln 2, its coefficients
// ln(2)^(n + 1) / (n + 1)! carrying the powers of ln 2, so that no product with ln 2 waits
// before it.
inline constexpr auto exp2m1QuotientSeries = []
{
    struct Series { double a[12]; } series {};
    double power = ln2, factorial = 1.0;
    for (int n = 0; n < 12; ++n)
    {
        factorial *= n + 1;
        series.a[n] = power / factorial;
        power *= ln2;
    }
    return series;
}();

template <typename Ar, typename T>
VEMRA_INLINE T exp2m1Quotient (T f)
{
    return estrin11<Ar> (f, exp2m1QuotientSeries.a);
}

// tanh x = (e^2|x| - 1) / (e^2|x| + 1) with the sign of x. Beyond |x| = 20 the quotient is 1
// in double precision, so the argument stops there and the exponential cannot overflow.
template <typename Ar = Plain, typename T>
VEMRA_INLINE T tanh (T x)
{
    constexpr std::uint64_t signBit = 0x8000000000000000ull;
    const auto bits = bitsOf (x);
    T a = fromBits (bits & ~signBit);
    a = a > 20.0 ? T {} + 20.0 : a;
    // e^2a = 2^z with z = 2a log2(e) = k + f, k the nearest integer: f is taken from the
    // product directly (in one rounding where fused), the shortest way from a to the series.
    // The product's rounding moves e^2a by a few units in the last place of z, which the
    // quotient's slope below 1 only shrinks. Numerator and denominator each come from the
    // series in one step: 2^k f is exact, so 2^k f q + (2^k -+ 1) rounds once where fused.
    constexpr double twoLog2e = 2.0 * log2e;
    const T shifted = Ar::mulAdd (a, T {} + twoLog2e, T {} + roundingShift);
    const T k = shifted - roundingShift;
    const T f = Ar::mulAdd (a, T {} + twoLog2e, -k);
    const T scale = powerOfTwo<T> (bitsOf (shifted));
    const T q = exp2m1Quotient<Ar> (f);
    const T scaledF = scale * f;
    const T t = Ar::mulAdd (scaledF, q, scale - 1.0) / Ar::mulAdd (scaledF, q, scale + 1.0);
    return fromBits (bitsOf (t) | (bits & signBit));
}


// sin z and cos z for 0 <= z <= 0.34 (a quarter of pi times 0.43, the highest cutoff per
// step rate), each series to well below 1e-17 there, in Estrin's scheme in z^2.
template <typename Ar, typename T>
VEMRA_INLINE void sinCosSmall (T z, T& sine, T& cosine)
{
    auto c = [] (double x) __attribute__ ((always_inline)) { return T {} + x; };
    const T w = z * z;
    const T w2 = w * w;
    const T w4 = w2 * w2;
    const T s01 = Ar::mulAdd (c (-1.0 / 6), w, c (1.0)), s23 = Ar::mulAdd (c (-1.0 / 5040), w, c (1.0 / 120)),
            s45 = Ar::mulAdd (c (-1.0 / 39916800), w, c (1.0 / 362880));
    const T s46 = Ar::mulAdd (c (1.0 / 6227020800.0), w2, s45);
    sine = z * Ar::mulAdd (s46, w4, Ar::mulAdd (s23, w2, s01));
    const T c01 = Ar::mulAdd (c (-1.0 / 2), w, c (1.0)), c23 = Ar::mulAdd (c (-1.0 / 720), w, c (1.0 / 24)),
            c45 = Ar::mulAdd (c (-1.0 / 3628800), w, c (1.0 / 40320)), c67 = Ar::mulAdd (c (-1.0 / 87178291200.0), w, c (1.0 / 479001600));
    cosine = Ar::mulAdd (Ar::mulAdd (c67, w2, c45), w4, Ar::mulAdd (c23, w2, c01));
}

// sin x for 0 <= x < 2^20: reduced by multiples of pi / 2 in three exact parts, then the
// sine or cosine series on [-pi / 4, pi / 4]. For lanes, both series are computed and each
// lane takes its quadrant's, so the sines of a run of ticks come out together, each equal
// to what one double gives.
template <typename T>
VEMRA_INLINE T sin (T x)
{
    constexpr double twoOverPi = 6.36619772367581382433e-01;
    constexpr double halfPi1 = 1.57079632673412561417e+00;
    constexpr double halfPi2 = 6.07710050630396597660e-11;
    constexpr double halfPi3 = 2.02226624871116645580e-21;
    const T shifted = x * twoOverPi + roundingShift;
    const T k = shifted - roundingShift;
    const auto quadrant = (bitsOf (shifted) - bitsOf (roundingShift)) & 3;
    const T r = ((x - k * halfPi1) - k * halfPi2) - k * halfPi3;
    const T r2 = r * r;
    // Inlined even in a build without optimisation: a lambda does not take the target of the
    // function it sits in, and a vector handed across that line crashes.
    auto sine = [&]() __attribute__ ((always_inline)) { return r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0 + r2 * (-1.0 / 1307674368000.0 + r2 * (1.0 / 355687428096000.0)))))))); };
    auto cosine = [&]() __attribute__ ((always_inline)) { return 1.0 + r2 * (-1.0 / 2 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600 + r2 * (-1.0 / 87178291200.0 + r2 * (1.0 / 20922789888000.0)))))))); };
    if constexpr (std::is_same_v<T, double>)
    {
        const double v = (quadrant & 1) == 0 ? sine() : cosine();
        return quadrant >= 2 ? -v : v;
    }
    else
    {
        const T v = (quadrant & 1) == 0 ? sine() : cosine();
        return quadrant >= 2 ? -v : v;
    }
}

} // namespace vemra::fastmath
