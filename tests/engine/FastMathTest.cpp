#include "FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    namespace fm = vemra::fastmath;
    using Pair = vemra::simd::F64<2>;

    // Worst error over an evenly sampled range against the standard library, relative to
    // the larger of |exact| and `floor` (near a zero of the function, what matters is the
    // error next to the values around it). Each point goes through the plain form and, in
    // the second lane, through the vector form.
    template <typename Fast, typename Exact>
    double worstError (double from, double to, double floor, Fast fast, Exact exact)
    {
        constexpr int points = 200001;
        double worst = 0.0;
        for (int i = 0; i < points; ++i)
        {
            const double x = from + (to - from) * i / (points - 1);
            const double want = exact (x);
            const Pair lanes = fast (Pair { 0.0, x });
            for (const double got : { (double) fast (x), lanes[1] })
                worst = std::max (worst, std::abs (got - want) / std::max (std::abs (want), floor));
        }
        return worst;
    }
} // namespace

TEST (FastMath, MatchesTheStandardLibraryOverTheRangesTheEngineUses)
{
    // Far below single precision (6e-8): the engine's float output cannot show the difference.
    constexpr double bound = 1.0e-14;
    struct Case { const char* what; double from, to, floor; double worst; };
    const Case cases[] {
        // Envelope curves: e^(-3p) for p in [0, 1].
        { "exp", -3.0, 0.0, 0.0, worstError (-3.0, 0.0, 0.0, [] (auto x) { return fm::exp (x); }, [] (double x) { return std::exp (x); }) },
        { "exp wide", -40.0, 40.0, 0.0, worstError (-40.0, 40.0, 0.0, [] (auto x) { return fm::exp (x); }, [] (double x) { return std::exp (x); }) },
        // Pitch and cutoff: octaves within about +-20.
        { "exp2", -25.0, 25.0, 0.0, worstError (-25.0, 25.0, 0.0, [] (auto x) { return fm::exp2 (x); }, [] (double x) { return std::exp2 (x); }) },
        { "expm1", -1.0, 1.0, 0.0, worstError (-1.0, 1.0, 0.0, [] (auto x) { return fm::expm1 (x); }, [] (double x) { return std::expm1 (x); }) },
        // The saturators: any argument; tiny ones keep their relative accuracy.
        { "tanh", -30.0, 30.0, 0.0, worstError (-30.0, 30.0, 0.0, [] (auto x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); }) },
        { "tanh small", -1.0e-6, 1.0e-6, 0.0, worstError (-1.0e-6, 1.0e-6, 0.0, [] (auto x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); }) },
        // The prewarped cutoff: pi * cutoff / step rate up to a quarter of pi times 0.43.
        { "tan", 1.0e-5, 0.34, 0.0, worstError (1.0e-5, 0.34, 0.0, [] (auto x) { return fm::tanSmall (x); }, [] (double x) { return std::tan (x); }) },
    };
    for (const Case& c : cases)
        EXPECT_LT (c.worst, bound) << c.what << " on [" << c.from << ", " << c.to << "]";

    // LFO and chorus sweep: 2 pi times a phase in [0, 1.25), absolute error against values of
    // size 1. A run's sines are computed in lanes: each lane must give what one double gives.
    double worstSin = 0.0;
    int lanesApart = 0;
    for (int i = 0; i <= 1000000; ++i)
    {
        const double x = 2.0 * 3.141592653589793 * 1.25 * i / 1000000;
        const double one = fm::sin (x);
        const Pair lanes = fm::sin (Pair { x, -x + 2.0 * 3.141592653589793 * 1.25 });
        worstSin = std::max (worstSin, std::abs (one - std::sin (x)));
        lanesApart += lanes[0] != one || lanes[1] != fm::sin (-x + 2.0 * 3.141592653589793 * 1.25);
    }
    EXPECT_LT (worstSin, 1.0e-15);
    EXPECT_EQ (lanesApart, 0);
}

TEST (FastMath, FusedMultiplyAddFormsMatchTheStandardLibraryToo)
{
    // The voice kernel's AVX2 and AVX-512 copies take the forms with fused multiply-adds.
    if (! __builtin_cpu_supports ("fma"))
        GTEST_SKIP() << "no fused multiply-add on this processor";
    constexpr double bound = 1.0e-14;
    auto worst = [] (double from, double to, auto fast, auto exact)
    {
        constexpr int points = 200001;
        double w = 0.0;
        for (int i = 0; i < points; ++i)
        {
            const double x = from + (to - from) * i / (points - 1);
            const Pair got = fast (Pair { x, -x });
            for (int lane = 0; lane < 2; ++lane)
            {
                const double want = exact (lane == 0 ? x : -x);
                w = std::max (w, want == 0.0 ? std::abs (got[lane]) : std::abs (got[lane] - want) / std::abs (want));
            }
        }
        return w;
    };
    EXPECT_LT (worst (-40.0, 40.0, [] (Pair x) { return fm::exp<true> (x); }, [] (double x) { return std::exp (x); }), bound) << "exp";
    EXPECT_LT (worst (-25.0, 25.0, [] (Pair x) { return fm::exp2<true> (x); }, [] (double x) { return std::exp2 (x); }), bound) << "exp2";
    EXPECT_LT (worst (-30.0, 30.0, [] (Pair x) { return fm::tanh<true> (x); }, [] (double x) { return std::tanh (x); }), bound) << "tanh";
    EXPECT_LT (worst (-1.0e-6, 1.0e-6, [] (Pair x) { return fm::tanh<true> (x); }, [] (double x) { return std::tanh (x); }), bound) << "tanh small";
    EXPECT_LT (worst (1.0e-5, 0.34, [] (Pair x) { return fm::tanSmall<true> (x); }, [] (double x) { return std::tan (x); }), bound) << "tan";
    const Pair edges = fm::tanh<true> (Pair { -0.0, 1000.0 });
    EXPECT_TRUE (std::signbit (edges[0]) && edges[0] == 0.0);
    EXPECT_EQ (edges[1], 1.0);
}

TEST (FastMath, TanhKeepsSignsZerosLimitsAndNotANumber)
{
    EXPECT_EQ (fm::tanh (1000.0), 1.0);
    EXPECT_EQ (fm::tanh (-1000.0), -1.0);
    EXPECT_EQ (fm::tanh (0.0), 0.0);
    EXPECT_TRUE (std::signbit (fm::tanh (-0.0)));
    EXPECT_FALSE (std::signbit (fm::tanh (0.0)));
    EXPECT_TRUE (std::isnan (fm::tanh (std::nan (""))));
    EXPECT_EQ (fm::tanh (5.0e-324), 5.0e-324);
}

#if VEMRA_WIDE_PATHS
namespace
{
    // The voice kernel's AVX-512 tangent through lanes of N, for arguments given unscaled.
    template <int N>
    __attribute__ ((target ("avx512f,avx512dq,avx512vl,avx512bw"), noinline)) void tanhOfScaledLanes (const double* x, double* out)
    {
        vemra::simd::F64<N> lanes;
        std::memcpy (&lanes, x, sizeof lanes);
        lanes = fm::tanhOfScaled<N> (lanes * fm::tanhArgumentScale);
        std::memcpy (out, &lanes, sizeof lanes);
    }
} // namespace

TEST (FastMath, TheAvx512TanhMatchesTheStandardLibraryInEveryWidth)
{
    if (! __builtin_cpu_supports ("avx512f") || ! __builtin_cpu_supports ("avx512dq") || ! __builtin_cpu_supports ("avx512vl"))
        GTEST_SKIP() << "no AVX-512 on this processor";
    struct Width { void (*lanes) (const double*, double*); int n; };
    const Width widths[] { { tanhOfScaledLanes<2>, 2 }, { tanhOfScaledLanes<4>, 4 }, { tanhOfScaledLanes<8>, 8 } };
    // Each lane of a call takes a different point, so a lane that read another's table entry
    // or scale would show.
    auto worst = [&] (double from, double to)
    {
        constexpr int points = 400000;
        double w = 0.0;
        for (const Width& width : widths)
            for (int i = 0; i < points; i += width.n)
            {
                double x[8] {}, got[8];
                for (int j = 0; j < width.n; ++j)
                    x[j] = from + (to - from) * (i + j) / (points - 1);
                width.lanes (x, got);
                for (int j = 0; j < width.n; ++j)
                {
                    const double want = std::tanh (x[j]);
                    w = std::max (w, want == 0.0 ? std::abs (got[j]) : std::abs (got[j] - want) / std::abs (want));
                }
            }
        return w;
    };
    EXPECT_LT (worst (-30.0, 30.0), 1.0e-14);
    EXPECT_LT (worst (-0.05, 0.05), 1.0e-14);        // where the table's first entries meet the series
    EXPECT_LT (worst (-1.0e-6, 1.0e-6), 1.0e-14);

    // Far past the clamp of the scale, finite arguments still give +-1; not-a-number stays.
    const double edges[8] { 25.0, -25.0, 1.0e10, -1.0e10, 1.0e300, -1.0e300, 0.0, std::nan ("") };
    double got[8];
    tanhOfScaledLanes<8> (edges, got);
    EXPECT_EQ (got[0], 1.0);
    EXPECT_EQ (got[1], -1.0);
    EXPECT_EQ (got[2], 1.0);
    EXPECT_EQ (got[3], -1.0);
    EXPECT_EQ (got[4], 1.0);
    EXPECT_EQ (got[5], -1.0);
    EXPECT_EQ (got[6], 0.0);
    EXPECT_TRUE (std::isnan (got[7]));
}
#endif
