#include "FastMath.h"
#include "VoiceKernel.h"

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

    // The ladder's prewarped cutoff comes from the sine and cosine together.
    template <typename Ar, typename T>
    T tanOf (T z)
    {
        T sine, cosine;
        fm::sinCosSmall<Ar> (z, sine, cosine);
        return sine / cosine;
    }

    // Fused multiply-adds lane by lane through the standard library, which rounds each once
    // as the instructions do: the fused forms' accuracy, on any processor.
    struct FusedByLane
    {
        template <typename F>
        static Pair each (Pair a, Pair b, Pair c, F f) { return Pair { f (a[0], b[0], c[0]), f (a[1], b[1], c[1]) }; }
        static Pair mulAdd (Pair a, Pair b, Pair c) { return each (a, b, c, [] (double x, double y, double z) { return std::fma (x, y, z); }); }
        static Pair mulSub (Pair a, Pair b, Pair c) { return each (a, b, c, [] (double x, double y, double z) { return std::fma (x, y, -z); }); }
        static Pair negMulAdd (Pair a, Pair b, Pair c) { return each (a, b, c, [] (double x, double y, double z) { return std::fma (-x, y, z); }); }
    };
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
        // The saturators: any argument; tiny ones keep their relative accuracy.
        { "tanh", -30.0, 30.0, 0.0, worstError (-30.0, 30.0, 0.0, [] (auto x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); }) },
        { "tanh small", -1.0e-6, 1.0e-6, 0.0, worstError (-1.0e-6, 1.0e-6, 0.0, [] (auto x) { return fm::tanh (x); }, [] (double x) { return std::tanh (x); }) },
        // The prewarped cutoff: pi * cutoff / step rate up to a quarter of pi times 0.43.
        { "tan", 1.0e-5, 0.34, 0.0, worstError (1.0e-5, 0.34, 0.0, [] (auto x) { return tanOf<fm::Plain> (x); }, [] (double x) { return std::tan (x); }) },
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
    // The voice kernel's copies for instruction sets with fused multiply-adds take these forms.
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
    EXPECT_LT (worst (-40.0, 40.0, [] (Pair x) { return fm::exp<FusedByLane> (x); }, [] (double x) { return std::exp (x); }), bound) << "exp";
    EXPECT_LT (worst (-25.0, 25.0, [] (Pair x) { return fm::exp2<FusedByLane> (x); }, [] (double x) { return std::exp2 (x); }), bound) << "exp2";
    EXPECT_LT (worst (-30.0, 30.0, [] (Pair x) { return fm::tanh<FusedByLane> (x); }, [] (double x) { return std::tanh (x); }), bound) << "tanh";
    EXPECT_LT (worst (-1.0e-6, 1.0e-6, [] (Pair x) { return fm::tanh<FusedByLane> (x); }, [] (double x) { return std::tanh (x); }), bound) << "tanh small";
    EXPECT_LT (worst (1.0e-5, 0.34, [] (Pair x) { return tanOf<FusedByLane> (x); }, [] (double x) { return std::tan (x); }), bound) << "tan";
    const Pair edges = fm::tanh<FusedByLane> (Pair { -0.0, 1000.0 });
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

#if defined(__x86_64__)
// The voice kernel's AVX-512 saturator (LanesX86.inc) through lanes of n, for arguments given
// unscaled; built for AVX-512 in a file of its own.
void avx512SaturatorLanes (int n, const double* x, double* out);

namespace
{
    template <int N>
    void saturatorLanes (const double* x, double* out) { avx512SaturatorLanes (N, x, out); }
} // namespace

TEST (FastMath, TheAvx512TanhMatchesTheStandardLibraryInEveryWidth)
{
    if (! vemra::pathSupported (vemra::simd::Path::avx512))
        GTEST_SKIP() << "the avx512 path: this processor lacks its instructions";
    struct Width { void (*lanes) (const double*, double*); int n; };
    const Width widths[] { { saturatorLanes<2>, 2 }, { saturatorLanes<4>, 4 }, { saturatorLanes<8>, 8 } };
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
    saturatorLanes<8> (edges, got);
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
