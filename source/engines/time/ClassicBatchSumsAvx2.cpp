// The batch sums in AVX2: the eight reads in pairs, one read in each half of a register, so
// that one in-lane transpose of four registers turns taps into chains for four reads and both
// channels at once (eight chains a register, two registers a batch). Compiled for AVX2 (not
// FMA: each weight and product is rounded on its own) on x86 only, and run only where
// ClassicBatchSums.cpp has found that the processor and the system have it. Only intrinsics
// and names of this file's own: the symbol check of the tests holds its object to them.
#include "engines/time/ClassicBatchSums.h"

#include <immintrin.h>

#if ! defined(__AVX2__)
 #error "this file must be compiled for AVX2"
#endif

namespace tarnwick
{
namespace classickernels
{
namespace
{
/** Four floats from `low` in the lower half, four from `high` in the upper half. */
inline __m256 halves (const float* low, const float* high) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (low)), _mm_loadu_ps (high), 1);
}

/** Taps 4j .. 4j + 3 of reads a (lower half) and a + 1 (upper half): weights, then
    weight x sample of each channel. */
inline void tapProducts (const BatchReads& reads, int a, __m256 t, const float* l, const float* r, int j, __m256& left,
                         __m256& right) noexcept
{
    const int k = 4 * j;
    const float* lowerA = reads.table + batchTaps * reads.row[a] + k;
    const float* lowerB = reads.table + batchTaps * reads.row[a + 1] + k;
    const __m256 lower = halves (lowerA, lowerB);
    const __m256 upper = halves (lowerA + batchTaps, lowerB + batchTaps);
    const __m256 w = _mm256_add_ps (lower, _mm256_mul_ps (_mm256_sub_ps (upper, lower), t));
    left = _mm256_mul_ps (w, halves (l + reads.offset[a] + k, l + reads.offset[a + 1] + k));
    right = _mm256_mul_ps (w, halves (r + reads.offset[a] + k, r + reads.offset[a + 1] + k));
}

/** Adds taps 4j .. 4j + 3 to the eight chains of `sums` (lanes: a left, a right, c left,
    c right | b left, b right, d left, d right), one tap at a time in tap order. */
inline __m256 addTaps (__m256 sums, __m256 abL, __m256 abR, __m256 cdL, __m256 cdR) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps (abL, abR); // tap 0 of a / b (L R), tap 1 of a / b (L R)
    const __m256 t1 = _mm256_unpacklo_ps (cdL, cdR);
    const __m256 t2 = _mm256_unpackhi_ps (abL, abR); // taps 2 and 3
    const __m256 t3 = _mm256_unpackhi_ps (cdL, cdR);
    sums = _mm256_add_ps (sums, _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (1, 0, 1, 0)));
    sums = _mm256_add_ps (sums, _mm256_shuffle_ps (t0, t1, _MM_SHUFFLE (3, 2, 3, 2)));
    sums = _mm256_add_ps (sums, _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (1, 0, 1, 0)));
    return _mm256_add_ps (sums, _mm256_shuffle_ps (t2, t3, _MM_SHUFFLE (3, 2, 3, 2)));
}

/** The chains of reads a, b, c, d (as addTaps lays them out) as doubles, in read order. */
inline void storeSums (__m256 sums, double* out) noexcept
{
    const __m128 ac = _mm256_castps256_ps128 (sums);
    const __m128 bd = _mm256_extractf128_ps (sums, 1);
    _mm256_storeu_pd (out, _mm256_cvtps_pd (_mm_movelh_ps (ac, bd)));     // a, b
    _mm256_storeu_pd (out + 4, _mm256_cvtps_pd (_mm_movehl_ps (bd, ac))); // c, d
}

/** The fractions of reads a (lower half) and a + 1 (upper half). */
inline __m256 fractions (const BatchReads& reads, int a) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_set1_ps (reads.t[a])), _mm_set1_ps (reads.t[a + 1]), 1);
}

/** Reads a .. a + 3 into out[0 .. 7]: one register of chains, the taps four at a time. */
inline void fourSums (const BatchReads& reads, int a, const float* l, const float* r, double* out) noexcept
{
    __m256 sums = _mm256_setzero_ps();
    const __m256 tAB = fractions (reads, a), tCD = fractions (reads, a + 2);

    for (int j = 0; j < 4; ++j)
    {
        __m256 abL, abR, cdL, cdR;
        tapProducts (reads, a, tAB, l, r, j, abL, abR);
        tapProducts (reads, a + 2, tCD, l, r, j, cdL, cdR);
        sums = addTaps (sums, abL, abR, cdL, cdR);
    }

    storeSums (sums, out);
}

// Four reads at a time keep every value in a register; the two halves of the batch are
// independent chains, which the processor overlaps.
void sumsOfEight (const BatchReads& reads, const float* l, const float* r, double* sums) noexcept
{
    fourSums (reads, 0, l, r, sums);
    fourSums (reads, 4, l, r, sums + 8);
}
} // namespace

const BatchSumKernels& avx2BatchSums() noexcept
{
    static constexpr BatchSumKernels kernels { "AVX2", &sumsOfEight };
    return kernels;
}
} // namespace classickernels
} // namespace tarnwick
