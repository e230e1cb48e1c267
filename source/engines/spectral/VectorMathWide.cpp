#include "VectorMathWide.h"

#include <immintrin.h>

#include <cmath>

#define TARNWICK_AVX __attribute__ ((target ("avx"), always_inline)) inline

namespace spectral::vecmath::wide
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

TARNWICK_AVX __m256d splat (double x) noexcept { return _mm256_set1_pd (x); }

TARNWICK_AVX __m256d select (__m256d mask, __m256d ifTrue, __m256d ifFalse) noexcept
{
    return _mm256_or_pd (_mm256_and_pd (mask, ifTrue), _mm256_andnot_pd (mask, ifFalse));
}

/** x - 2 pi floor ((x + pi) / 2 pi), operation for operation; the rounding instruction's
    floor is exact for every double. */
TARNWICK_AVX __m256d wrap4 (__m256d x) noexcept
{
    const __m256d turns = _mm256_floor_pd (_mm256_div_pd (_mm256_add_pd (x, splat (pi)), splat (twoPi)));
    return _mm256_sub_pd (x, _mm256_mul_pd (splat (twoPi), turns));
}

/** The SSE2 atan2x2 of VectorMath.cpp on four lanes; see there for the method. */
TARNWICK_AVX __m256d atan2x4 (__m256d y, __m256d x) noexcept
{
    const __m256d signBit = splat (-0.0);
    const __m256d infinity = splat (HUGE_VAL);
    const __m256d ax = _mm256_andnot_pd (signBit, x);
    const __m256d ay = _mm256_andnot_pd (signBit, y);
    const __m256d swap = _mm256_cmp_pd (ay, ax, _CMP_GT_OS);
    const __m256d num = select (swap, ax, ay);
    const __m256d den = select (swap, ay, ax);

    const __m256d upper = _mm256_cmp_pd (num, _mm256_mul_pd (splat (0.66817863791929891), den), _CMP_GT_OS);
    const __m256d middle = _mm256_andnot_pd (upper, _mm256_cmp_pd (num, _mm256_mul_pd (splat (0.19891236737965800), den), _CMP_GT_OS));
    const __m256d c = _mm256_or_pd (_mm256_and_pd (upper, splat (1.0)), _mm256_and_pd (middle, splat (0.41421356237309503)));
    const __m256d base = _mm256_or_pd (_mm256_and_pd (upper, splat (pi / 4.0)), _mm256_and_pd (middle, splat (pi / 8.0)));

    __m256d t = _mm256_div_pd (_mm256_sub_pd (num, _mm256_mul_pd (c, den)), _mm256_add_pd (den, _mm256_mul_pd (c, num)));
    t = _mm256_andnot_pd (_mm256_or_pd (_mm256_cmp_pd (den, _mm256_setzero_pd(), _CMP_EQ_OQ), _mm256_cmp_pd (den, infinity, _CMP_EQ_OQ)), t);

    const __m256d z = _mm256_mul_pd (t, t);
    __m256d p = splat (-1.0 / 15.0);
    p = _mm256_add_pd (_mm256_mul_pd (p, z), splat (1.0 / 13.0));
    p = _mm256_add_pd (_mm256_mul_pd (p, z), splat (-1.0 / 11.0));
    p = _mm256_add_pd (_mm256_mul_pd (p, z), splat (1.0 / 9.0));
    p = _mm256_add_pd (_mm256_mul_pd (p, z), splat (-1.0 / 7.0));
    p = _mm256_add_pd (_mm256_mul_pd (p, z), splat (1.0 / 5.0));
    p = _mm256_add_pd (_mm256_mul_pd (p, z), splat (-1.0 / 3.0));
    __m256d a = _mm256_add_pd (base, _mm256_add_pd (t, _mm256_mul_pd (_mm256_mul_pd (p, z), t)));

    a = select (_mm256_cmp_pd (num, infinity, _CMP_EQ_OQ), splat (pi / 4.0), a);
    a = select (swap, _mm256_sub_pd (splat (pi / 2.0), a), a);
    a = _mm256_blendv_pd (a, _mm256_sub_pd (splat (pi), a), x); // x's sign bit set
    a = _mm256_or_pd (a, _mm256_and_pd (signBit, y));
    return select (_mm256_cmp_pd (x, y, _CMP_UNORD_Q), _mm256_add_pd (x, y), a);
}

/** Phases of four bins, rounded to single precision, stored as doubles. */
TARNWICK_AVX void atan2Of4 (const Complex* bins, double* phases) noexcept
{
    const auto* f = reinterpret_cast<const float*> (bins);
    const __m128 a = _mm_loadu_ps (f);
    const __m128 b = _mm_loadu_ps (f + 4);
    const __m256d re = _mm256_cvtps_pd (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
    const __m256d im = _mm256_cvtps_pd (_mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    _mm256_storeu_pd (phases, _mm256_cvtps_pd (_mm256_cvtpd_ps (atan2x4 (im, re))));
}
} // namespace

__attribute__ ((target ("avx"))) void atan2Of (const Complex* bins, double* phases, int count) noexcept
{
    // Two independent groups per step, so the divisions and series of one overlap the other's.
    for (int k = 0; k < count; k += 8)
    {
        atan2Of4 (bins + k, phases + k);
        atan2Of4 (bins + k + 4, phases + k + 4);
    }
}

__attribute__ ((target ("avx"))) void advanceBins (const double* phase, const double* previous, const double* expected, double r,
                                                   double hop, double* binFrequency, double* phaseOffset, int count) noexcept
{
    const __m256d rr = splat (r);
    const __m256d hh = splat (hop);
    const __m256d perHop = splat (1.0 / hop);
    for (int k = 0; k < count; k += 4)
    {
        const __m256d e = _mm256_loadu_pd (expected + k);
        const __m256d d = wrap4 (_mm256_sub_pd (_mm256_sub_pd (_mm256_loadu_pd (phase + k), _mm256_loadu_pd (previous + k)), e));
        const __m256d f = _mm256_mul_pd (_mm256_add_pd (d, e), perHop);
        _mm256_storeu_pd (binFrequency + k, f);
        const __m256d q = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (rr, f), hh), _mm256_loadu_pd (phaseOffset + k));
        _mm256_storeu_pd (phaseOffset + k, wrap4 (q));
    }
}
} // namespace spectral::vecmath::wide
