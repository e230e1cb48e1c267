// ClassicBatchSums: the baseline sets (SSE2 on x86, plain code elsewhere) and the choice of
// the set for this processor.
#include "engines/time/ClassicBatchSums.h"

#include "engines/ProcessorFeatures.h"
#include "engines/Sse2.h"

namespace tarnwick
{
namespace classickernels
{
#if TARNWICK_CLASSIC_AVX2
const BatchSumKernels& avx2BatchSums() noexcept;
#endif

namespace
{
#if TARNWICK_SSE2
/** Taps 4j .. 4j + 3 of read g, weight x sample, left and right. */
inline void tapProducts (const BatchReads& reads, int g, __m128 t, const float* l, const float* r, int j, __m128& left,
                         __m128& right) noexcept
{
    const float* lower = reads.table + batchTaps * reads.row[g] + 4 * j;
    const __m128 a = _mm_load_ps (lower);
    const __m128 upper = _mm_load_ps (lower + batchTaps);
    const __m128 w = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (upper, a), t));
    left = _mm_mul_ps (w, _mm_loadu_ps (l + reads.offset[g] + 4 * j));
    right = _mm_mul_ps (w, _mm_loadu_ps (r + reads.offset[g] + 4 * j));
}

/** Adds taps 4j .. 4j + 3 of two reads to their four chains (lanes: first left, first right,
    second left, second right), one tap at a time in tap order. */
inline __m128 addTaps (__m128 sums, __m128 firstL, __m128 firstR, __m128 secondL, __m128 secondR) noexcept
{
    _MM_TRANSPOSE4_PS (firstL, firstR, secondL, secondR); // now one register per tap
    sums = _mm_add_ps (sums, firstL);
    sums = _mm_add_ps (sums, firstR);
    sums = _mm_add_ps (sums, secondL);
    return _mm_add_ps (sums, secondR);
}

/** Four reads: two per register, so the sums' latency is paid once for four samples. */
inline void fourSums (const BatchReads& reads, int g, const float* l, const float* r, double* sums) noexcept
{
    __m128 low = _mm_setzero_ps();  // reads g and g + 1
    __m128 high = _mm_setzero_ps(); // reads g + 2 and g + 3
    const __m128 t[4] = { _mm_set1_ps (reads.t[g]), _mm_set1_ps (reads.t[g + 1]), _mm_set1_ps (reads.t[g + 2]),
                          _mm_set1_ps (reads.t[g + 3]) };

 #if defined(__GNUC__) && ! defined(__clang__)
  #pragma GCC unroll 4
 #endif
    for (int j = 0; j < 4; ++j)
    {
        __m128 l0, r0, l1, r1, l2, r2, l3, r3;
        tapProducts (reads, g, t[0], l, r, j, l0, r0);
        tapProducts (reads, g + 1, t[1], l, r, j, l1, r1);
        tapProducts (reads, g + 2, t[2], l, r, j, l2, r2);
        tapProducts (reads, g + 3, t[3], l, r, j, l3, r3);
        low = addTaps (low, l0, r0, l1, r1);
        high = addTaps (high, l2, r2, l3, r3);
    }

    _mm_storeu_pd (sums, _mm_cvtps_pd (low));
    _mm_storeu_pd (sums + 2, _mm_cvtps_pd (_mm_movehl_ps (low, low)));
    _mm_storeu_pd (sums + 4, _mm_cvtps_pd (high));
    _mm_storeu_pd (sums + 6, _mm_cvtps_pd (_mm_movehl_ps (high, high)));
}

void sse2Sums (const BatchReads& reads, const float* l, const float* r, double* sums) noexcept
{
    fourSums (reads, 0, l, r, sums);
    fourSums (reads, 4, l, r, sums + 8);
}

constexpr BatchSumKernels baseline { "SSE2", &sse2Sums };
#else
void portableSums (const BatchReads& reads, const float* l, const float* r, double* sums) noexcept
{
    for (int g = 0; g < batchReads; ++g)
    {
        const float* lower = reads.table + batchTaps * reads.row[g];
        const float* upper = lower + batchTaps;
        const float* x = l + reads.offset[g];
        const float* y = r + reads.offset[g];
        float left = 0.0f, right = 0.0f;

        for (int k = 0; k < batchTaps; ++k)
        {
            const float w = lower[k] + (upper[k] - lower[k]) * reads.t[g];
            left += w * x[k];
            right += w * y[k];
        }

        sums[2 * g] = static_cast<double> (left);
        sums[2 * g + 1] = static_cast<double> (right);
    }
}

constexpr BatchSumKernels baseline { "portable", &portableSums };
#endif

const RunnableSets<BatchSumKernels>& sets() noexcept
{
#if TARNWICK_CLASSIC_AVX2
    static const RunnableSets<BatchSumKernels> runnable (baseline, &avx2BatchSums);
#else
    static const RunnableSets<BatchSumKernels> runnable (baseline, nullptr);
#endif
    return runnable;
}
} // namespace

const BatchSumKernels& batchSumsForThisProcessor() noexcept { return sets().chosen(); }

int runnableBatchSumCount() noexcept { return sets().count(); }

const BatchSumKernels& runnableBatchSums (int index) noexcept { return sets().at (index); }
} // namespace classickernels
} // namespace tarnwick
