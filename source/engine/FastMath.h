#pragma once

#include "Simd.h"

#include <cstring>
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

// a * b + c, a * b - c and c - a * b. With Fused, for lanes, one fused instruction rounded
// once: a shorter chain of dependent operations, for callers built for an instruction set that
// has it (the voice kernel's AVX2 and AVX-512 copies), and no negation waiting before it. These
// helpers are compiled without target options, so the instruction is named directly: an
// intrinsic would not inline into them.
enum class Product { plus, minus, subtractedFrom };

template <Product Form, bool Fused, typename T>
VEMRA_INLINE T product (T a, T b, T c)
{
    if constexpr (Fused && ! std::is_same_v<T, double>)
    {
        if constexpr (Form == Product::plus)
            asm ("vfmadd231pd %2, %1, %0" : "+v" (c) : "v" (a), "v" (b));
        else if constexpr (Form == Product::minus)
            asm ("vfmsub231pd %2, %1, %0" : "+v" (c) : "v" (a), "v" (b));
        else
            asm ("vfnmadd231pd %2, %1, %0" : "+v" (c) : "v" (a), "v" (b));
        return c;
    }
    else if constexpr (Form == Product::plus)
        return a * b + c;
    else if constexpr (Form == Product::minus)
        return a * b - c;
    else
        return c - a * b;
}

template <bool Fused, typename T> VEMRA_INLINE T mulAdd (T a, T b, T c) { return product<Product::plus, Fused> (a, b, c); }
template <bool Fused, typename T> VEMRA_INLINE T mulSub (T a, T b, T c) { return product<Product::minus, Fused> (a, b, c); }
template <bool Fused, typename T> VEMRA_INLINE T negMulAdd (T a, T b, T c) { return product<Product::subtractedFrom, Fused> (a, b, c); }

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
template <bool Fused, typename T>
VEMRA_INLINE T estrin11 (T x, const double (&a)[12])
{
    const T x2 = x * x;
    const T x4 = x2 * x2;
    const T x8 = x4 * x4;
    auto c = [] (double v) { return T {} + v; };
    const T e0 = mulAdd<Fused> (c (a[1]), x, c (a[0])), e1 = mulAdd<Fused> (c (a[3]), x, c (a[2])), e2 = mulAdd<Fused> (c (a[5]), x, c (a[4])),
            e3 = mulAdd<Fused> (c (a[7]), x, c (a[6])), e4 = mulAdd<Fused> (c (a[9]), x, c (a[8])), e5 = mulAdd<Fused> (c (a[11]), x, c (a[10]));
    const T f0 = mulAdd<Fused> (e1, x2, e0), f1 = mulAdd<Fused> (e3, x2, e2), f2 = mulAdd<Fused> (e5, x2, e4);
    return mulAdd<Fused> (f2, x8, mulAdd<Fused> (f1, x4, f0));
}

// The Taylor coefficients of (e^r - 1) / r to r^11, 1 / (n + 1)!.
inline constexpr double expm1QuotientSeries[12] { 1.0, 1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720, 1.0 / 5040,
                                                  1.0 / 40320, 1.0 / 362880, 1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600 };

// (e^r - 1) / r for |r| <= ln(2) / 2: the Taylor series to r^11 (the first term left out is
// below 5e-16 of the result).
template <bool Fused, typename T>
VEMRA_INLINE T expm1Quotient (T r)
{
    return estrin11<Fused> (r, expm1QuotientSeries);
}

// e^r - 1 for |r| <= ln(2) / 2.
template <bool Fused, typename T>
VEMRA_INLINE T expm1Reduced (T r) { return r * expm1Quotient<Fused> (r); }

// 2^k for the integer k held in the low bits of the pattern of k + roundingShift.
template <typename T, typename U>
VEMRA_INLINE T powerOfTwo (U shiftedBits)
{
    const U k = shiftedBits - bitsOf (roundingShift);
    return fromBits ((k + 1023) << 52);
}

// 2^k and e^r - 1 with e^y = 2^k e^r, for |y| below about 700.
template <bool Fused, typename T>
VEMRA_INLINE void reduceExp (T y, T& scale, T& p)
{
    const T shifted = mulAdd<Fused> (y, T {} + log2e, T {} + roundingShift);
    const T k = shifted - roundingShift;
    const T r = mulAdd<Fused> (k, T {} - ln2Low, mulAdd<Fused> (k, T {} - ln2High, y));
    scale = powerOfTwo<T> (bitsOf (shifted));
    p = expm1Reduced<Fused> (r);
}

template <bool Fused = false, typename T>
VEMRA_INLINE T exp (T y)
{
    T scale, p;
    reduceExp<Fused> (y, scale, p);
    return mulAdd<Fused> (scale, p, scale);
}

// e^y - 1 without losing the relative accuracy near y = 0.
template <bool Fused = false, typename T>
VEMRA_INLINE T expm1 (T y)
{
    T scale, p;
    reduceExp<Fused> (y, scale, p);
    return mulAdd<Fused> (scale, p, scale - 1.0);
}

template <bool Fused = false, typename T>
VEMRA_INLINE T exp2 (T x)
{
    const T shifted = x + roundingShift;
    const T k = shifted - roundingShift;
    const T scale = powerOfTwo<T> (bitsOf (shifted));
    const T p = expm1Reduced<Fused> ((x - k) * ln2);
    return mulAdd<Fused> (scale, p, scale);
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

template <bool Fused, typename T>
VEMRA_INLINE T exp2m1Quotient (T f)
{
    return estrin11<Fused> (f, exp2m1QuotientSeries.a);
}

// tanh x = (e^2|x| - 1) / (e^2|x| + 1) with the sign of x. Beyond |x| = 20 the quotient is 1
// in double precision, so the argument stops there and the exponential cannot overflow.
template <bool Fused = false, typename T>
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
    const T shifted = mulAdd<Fused> (a, T {} + twoLog2e, T {} + roundingShift);
    const T k = shifted - roundingShift;
    const T f = mulAdd<Fused> (a, T {} + twoLog2e, -k);
    const T scale = powerOfTwo<T> (bitsOf (shifted));
    const T q = exp2m1Quotient<Fused> (f);
    const T scaledF = scale * f;
    const T t = mulAdd<Fused> (scaledF, q, scale - 1.0) / mulAdd<Fused> (scaledF, q, scale + 1.0);
    return fromBits (bitsOf (t) | (bits & signBit));
}

// What the voice kernel's AVX-512 hyperbolic tangent (tanhOfScaled) wants its argument x
// multiplied by: e^2x = 2^(z / 16) for z = x tanhArgumentScale.
constexpr double tanhArgumentScale = 32.0 * log2e;

#if VEMRA_WIDE_PATHS
// 2^(j / 16) - 1 for j = 0 to 15, correctly rounded.
inline constexpr double sixteenthPowersLessOne[16] {
    0x0.0p+0,               0x1.6ab0d9f3121ecp-5, 0x1.72b83c7d517aep-4, 0x1.1c3d373ab11c3p-3,
    0x1.837f0518db8a9p-3, 0x1.ef5326091a112p-3, 0x1.2ff6b54d8a89cp-2, 0x1.6ac1f752150a5p-2,
    0x1.a827999fcef32p-2, 0x1.e8451cfac061bp-2, 0x1.159ca845541b7p-1, 0x1.389230547e120p-1,
    0x1.5d13f32b5a75bp-1, 0x1.83337bb0aa538p-1, 0x1.ab031b9f7490ep-1, 0x1.d495f454921b3p-1,
};

// 2^(f / 16) - 1 for |f| <= 1/2: the Taylor series to f^7, (ln(2) / 16)^n / n! (the first
// term left out is below 6e-17 of the result).
inline constexpr auto sixteenthExp2m1Series = []
{
    struct Series { double a[8]; } series {};
    double power = 1.0, factorial = 1.0;
    for (int n = 1; n < 8; ++n)
    {
        power *= ln2 / 16.0;
        factorial *= n;
        series.a[n] = power / factorial;
    }
    return series;
}();

// The voice kernel's hyperbolic tangent on AVX-512, where the ladder's chain of dependent
// steps runs through it at every step: for lanes built for AVX-512 only (the caller's target
// options supply the instructions). It takes z = x tanhArgumentScale (the kernel folds the
// factor into the coefficients the argument is made of) and gives tanh x = (E - 1) / (E + 1),
// E = 2^(z / 16), to a few units in the last place. From z to the result the chain holds only
// the rounding of z, the difference f = z - k, a series of depth three in f, one multiply-add
// and the division: 2^(k / 16) comes from a table of sixteen held in registers beside the
// series, and neither a sign nor a clamp waits in the chain. Any finite argument gives a
// finite result; an infinite one, which the ladder's bounded states never make, gives
// not-a-number.
template <int N>
VEMRA_INLINE simd::F64<N> tanhOfScaled (simd::F64<N> z)
{
    using T = simd::F64<N>;
    auto c = [] (double v) { return T {} + v; };
    const double (&a)[8] = sixteenthExp2m1Series.a;

    // The chain: f = z - k, k the nearest integer (round to nearest even), and the series.
    T k;
    asm ("vrndscalepd $0, %1, %0" : "=v" (k) : "v" (z));
    const T f = z - k;
    const T f2 = f * f;
    const T f4 = f2 * f2;
    const T e0 = f * a[1], e1 = mulAdd<true> (c (a[3]), f, c (a[2])), e2 = mulAdd<true> (c (a[5]), f, c (a[4])), e3 = mulAdd<true> (c (a[7]), f, c (a[6]));
    const T p = mulAdd<true> (mulAdd<true> (e3, f2, e2), f4, mulAdd<true> (e1, f2, e0));

    // Beside it: 2^(k / 16) = P (1 + table[k mod 16]), P = 2^floor(k / 16), from z held within
    // +-20 tanhArgumentScale (beyond, e^2x is too large or too small to move the quotient
    // from +-1; an argument outside that keeps its own f, which leaves the quotient at +-1).
    // Below, s = 2^(k / 16) and s - 1 = P table + (P - 1), rounded once: near x = 0 the table's
    // entry keeps its relative accuracy in the numerator.
    constexpr double limit = 20.0 * tanhArgumentScale;
    const T low = c (-limit), high = c (limit);
    T held;
    asm ("vmaxpd %2, %1, %0\n\tvminpd %3, %0, %0" : "=&v" (held) : "v" (z), "v" (low), "v" (high));
    // The shift rounds to the nearest integer like the chain's rounding, and leaves k + 1023 * 16
    // in the low bits of the pattern: a sixteenth of it is P's biased exponent, which the shift
    // by 52 lifts into place while the shift's own high bits fall out.
    const T shifted = held + (roundingShift + 1023.0 * 16.0);
    const T P = fromBits ((bitsOf (shifted) >> 4) << 52);
    // The entry: one permutation across two registers of eight, which reads the low four bits
    // of each lane's pattern, k mod 16. It works on the whole registers whatever N; the lanes
    // past N are never read.
    simd::F64<8> tableLow, tableHigh;
    std::memcpy (&tableLow, sixteenthPowersLessOne, sizeof tableLow);
    std::memcpy (&tableHigh, sixteenthPowersLessOne + 8, sizeof tableHigh);
    T entry = shifted;
    asm ("vpermi2pd %g2, %g1, %g0" : "+v" (entry) : "v" (tableLow), "v" (tableHigh));
    const T sLessOne = mulAdd<true> (P, entry, P - 1.0);
    const T s = mulAdd<true> (P, entry, P);
    return mulAdd<true> (s, p, sLessOne) / mulAdd<true> (s, p, s + 1.0);
}
#endif

// sin z and cos z for 0 <= z <= 0.34 (a quarter of pi times 0.43, the highest cutoff per
// step rate), each series to well below 1e-17 there, in Estrin's scheme in z^2.
template <bool Fused, typename T>
VEMRA_INLINE void sinCosSmall (T z, T& sine, T& cosine)
{
    auto c = [] (double x) { return T {} + x; };
    const T w = z * z;
    const T w2 = w * w;
    const T w4 = w2 * w2;
    const T s01 = mulAdd<Fused> (c (-1.0 / 6), w, c (1.0)), s23 = mulAdd<Fused> (c (-1.0 / 5040), w, c (1.0 / 120)),
            s45 = mulAdd<Fused> (c (-1.0 / 39916800), w, c (1.0 / 362880));
    const T s46 = mulAdd<Fused> (c (1.0 / 6227020800.0), w2, s45);
    sine = z * mulAdd<Fused> (s46, w4, mulAdd<Fused> (s23, w2, s01));
    const T c01 = mulAdd<Fused> (c (-1.0 / 2), w, c (1.0)), c23 = mulAdd<Fused> (c (-1.0 / 720), w, c (1.0 / 24)),
            c45 = mulAdd<Fused> (c (-1.0 / 3628800), w, c (1.0 / 40320)), c67 = mulAdd<Fused> (c (-1.0 / 87178291200.0), w, c (1.0 / 479001600));
    cosine = mulAdd<Fused> (mulAdd<Fused> (c67, w2, c45), w4, mulAdd<Fused> (c23, w2, c01));
}

// tan z for 0 <= z <= 0.34.
template <bool Fused = false, typename T>
VEMRA_INLINE T tanSmall (T z)
{
    T s, c;
    sinCosSmall<Fused> (z, s, c);
    return s / c;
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
    auto sine = [&] { return r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0 + r2 * (-1.0 / 1307674368000.0 + r2 * (1.0 / 355687428096000.0)))))))); };
    auto cosine = [&] { return 1.0 + r2 * (-1.0 / 2 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600 + r2 * (-1.0 / 87178291200.0 + r2 * (1.0 / 20922789888000.0)))))))); };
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
