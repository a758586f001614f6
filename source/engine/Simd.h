#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace vemra::simd
{

// Lanes of doubles, floats and 32/64-bit integers as the compiler's own vector types. The
// same source is compiled for several instruction sets (Targets.h); every helper is forced
// inline so that each copy takes the instruction set of the function it lands in, and no
// copy built for one set is ever shared with code built for another.
#define VEMRA_INLINE inline __attribute__ ((always_inline))

template <int N> struct Lanes;

#define VEMRA_LANES(n)                                                                 \
    template <> struct Lanes<n>                                                        \
    {                                                                                  \
        typedef double f64 __attribute__ ((vector_size (8 * n)));                      \
        typedef double f64u __attribute__ ((vector_size (8 * n), aligned (8), may_alias)); \
        typedef std::int64_t i64 __attribute__ ((vector_size (8 * n)));                \
        typedef std::uint64_t u64 __attribute__ ((vector_size (8 * n)));               \
        typedef float f32 __attribute__ ((vector_size (4 * n)));                       \
        typedef std::int32_t i32 __attribute__ ((vector_size (4 * n)));                \
        typedef std::uint32_t u32 __attribute__ ((vector_size (4 * n)));               \
    };
VEMRA_LANES (2)
VEMRA_LANES (4)
VEMRA_LANES (8)
VEMRA_LANES (16)   // floats in pairs, for the kernel's gathers
#undef VEMRA_LANES

template <int N> using F64 = typename Lanes<N>::f64;
// Doubles in lanes read in place from any array of doubles, whatever its alignment.
template <int N> using F64InPlace = typename Lanes<N>::f64u;
template <int N> using I64 = typename Lanes<N>::i64;
template <int N> using U64 = typename Lanes<N>::u64;
template <int N> using F32 = typename Lanes<N>::f32;
template <int N> using I32 = typename Lanes<N>::i32;
template <int N> using U32 = typename Lanes<N>::u32;

// The bit pattern of a double or of each lane, and back.
template <typename T>
VEMRA_INLINE auto bitsOf (T x)
{
    if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<std::uint64_t> (x);
    else
        return (U64<sizeof (T) / 8>) x;
}

template <typename U>
VEMRA_INLINE auto fromBits (U x)
{
    if constexpr (std::is_same_v<U, std::uint64_t>)
        return std::bit_cast<double> (x);
    else
        return (F64<sizeof (U) / 8>) x;
}

template <typename T> VEMRA_INLINE T broadcast (double x) { return T {} + x; }

} // namespace vemra::simd
