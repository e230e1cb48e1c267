// The steady loop signal in AVX2: four samples a register, each channel's four neighbours
// gathered by one transpose of four windows. Compiled for AVX2 (not FMA: every product and sum
// is rounded on its own, as in the one-sample path) on x86 only, and run only where
// LoopSteadyLanes.cpp has found that the processor and the system have it. Only intrinsics,
// xsimd's AVX2 code and names of this file's own: the symbol check of the tests holds its
// object to them.
#include "engines/time/LoopSteadyLanes.h"

#include "engines/time/LoopSignalLanes.h"

#include <xsimd/xsimd.hpp>

#include <immintrin.h>

#if ! defined(__AVX2__)
 #error "this file must be compiled for AVX2"
#endif

namespace tarnwick
{
namespace loopkernels
{
namespace
{
using Doubles = xsimd::batch<double, xsimd::avx2>;

/** Samples i - 1 .. i + 2 of `data` around each of the four indices, as four registers (one
    per neighbour, a lane per sample). */
inline void neighbours (const float* data, const int (&index)[4], Doubles (&p)[4]) noexcept
{
    __m128 w0 = _mm_loadu_ps (data + (index[0] - 1));
    __m128 w1 = _mm_loadu_ps (data + (index[1] - 1));
    __m128 w2 = _mm_loadu_ps (data + (index[2] - 1));
    __m128 w3 = _mm_loadu_ps (data + (index[3] - 1));
    _MM_TRANSPOSE4_PS (w0, w1, w2, w3);
    p[0] = Doubles (_mm256_cvtps_pd (w0));
    p[1] = Doubles (_mm256_cvtps_pd (w1));
    p[2] = Doubles (_mm256_cvtps_pd (w2));
    p[3] = Doubles (_mm256_cvtps_pd (w3));
}

/** The loop signals of the four samples at `at`, or false when a sample's four neighbours
    wrap around the slice's end. */
inline bool rawsOfFour (const SteadySlice& s, const double* at, const double* gains, double* out) noexcept
{
    const auto x = Doubles::load_unaligned (at);

    // Positions are below 2^31: the 32-bit truncation is the 64-bit one.
    const __m128i whole = _mm256_cvttpd_epi32 (x);

    // 1 <= index <= last - 2 for all four (last - 1 < 2^31 - 1).
    const __m128i fits = _mm_and_si128 (_mm_cmpgt_epi32 (whole, _mm_setzero_si128()),
                                        _mm_cmplt_epi32 (whole, _mm_set1_epi32 (static_cast<int> (s.last - 1))));
    if (_mm_movemask_ps (_mm_castsi128_ps (fits)) != 0xf)
        return false;

    alignas (16) int index[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (index), whole);

    const Doubles length (s.length);
    const auto toEnd = length - x;
    const auto f = x - Doubles (_mm256_cvtepi32_pd (whole));
    const auto gain = Doubles::load_unaligned (gains);

    const auto cubicOf = [&] (const float* data) noexcept {
        Doubles p[4];
        neighbours (data, index, p);
        return cubicThrough (p, f);
    };

    Doubles left, right;
    loopSignals (s, x, toEnd, gain, cubicOf, left, right);

    // Left and right of each sample side by side, in sample order.
    const __m256d evens = _mm256_unpacklo_pd (left, right); // samples 0 and 2
    const __m256d odds = _mm256_unpackhi_pd (left, right);  // samples 1 and 3
    _mm256_storeu_pd (out, _mm256_permute2f128_pd (evens, odds, 0x20));
    _mm256_storeu_pd (out + 4, _mm256_permute2f128_pd (evens, odds, 0x31));
    return true;
}

std::uint32_t rawsInFours (const SteadySlice& s, const double* at, const double* gains, int count, double* raws) noexcept
{
    std::uint32_t rest = 0;
    int i = 0;

    for (; i + 4 <= count; i += 4)
        if (! rawsOfFour (s, at + i, gains + i, raws + 2 * i))
            rest |= 15u << i;

    for (; i < count; ++i)
        rest |= 1u << i;

    return rest;
}
} // namespace

const SteadyLaneKernels& avx2SteadyLanes() noexcept
{
    static constexpr SteadyLaneKernels kernels { "AVX2", &rawsInFours };
    return kernels;
}
} // namespace loopkernels
} // namespace tarnwick
