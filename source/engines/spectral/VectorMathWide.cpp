/*
 * Computes two per-bin passes with AVX, four doubles per register: the phase of each complex bin,
 * and the step from phase differences to bin frequencies and running offsets. The phase pass
 * splits bins into real and imaginary registers, folds each pair into a small ratio, sums a series
 * and then undoes the folds in reverse order. The frequency pass works directly on the caller's
 * arrays and wraps angles twice per bin. No state is kept here; the only value carried from call
 * to call is the caller's phaseOffset array. Neither pass has a scalar tail, so the count must
 * fill whole steps.
 */
#include "VectorMathWide.h"

#include <immintrin.h>

#include <cmath>
#include <cstddef>

// The target attribute enables AVX for single functions, whatever the rest of the build uses. It
// does not turn on FMA, so a product and the sum after it are rounded separately.
#define TARNWICK_AVX __attribute__ ((target ("avx"), always_inline)) inline

namespace spectral::vecmath::wide
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;
constexpr int groups = 4; // groups of four bins per step of the arc tangents

TARNWICK_AVX __m256d splat (double x) noexcept { return _mm256_set1_pd (x); }

// A bitwise choice, so each mask lane must be all ones or all zeros, as the comparisons produce.
TARNWICK_AVX __m256d select (__m256d mask, __m256d ifTrue, __m256d ifFalse) noexcept
{
    return _mm256_or_pd (_mm256_and_pd (mask, ifTrue), _mm256_andnot_pd (mask, ifFalse));
}

/** x - 2 pi floor ((x + pi) / 2 pi), operation for operation; the rounding instruction's
    floor is exact for every double. */
TARNWICK_AVX __m256d wrap4 (__m256d x) noexcept
{
    // For x = 4, (4 + pi) / 2 pi is about 1.14, the floor is 1 and the result about -2.28. An
    // input of exactly pi goes to -pi.
    const __m256d turns = _mm256_floor_pd (_mm256_div_pd (_mm256_add_pd (x, splat (pi)), splat (twoPi)));
    return _mm256_sub_pd (x, _mm256_mul_pd (splat (twoPi), turns));
}

/** The SSE2 atan2x2 of VectorMath.cpp (see there for the method) on G groups of four lanes,
    each step done for every group before the next one, so that the groups' divisions and
    series overlap instead of waiting on one another. */
template <std::size_t G>
TARNWICK_AVX void atan2Groups (const __m256d (&y)[G], const __m256d (&x)[G], __m256d (&out)[G]) noexcept
{
    const __m256d signBit = splat (-0.0);
    const __m256d infinity = splat (HUGE_VAL);
    __m256d swap[G], num[G], den[G], base[G], t[G];
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g)
    {
        const __m256d ax = _mm256_andnot_pd (signBit, x[g]);
        const __m256d ay = _mm256_andnot_pd (signBit, y[g]);
        // Dividing the smaller magnitude by the larger keeps the ratio within 0 to 1.
        swap[g] = _mm256_cmp_pd (ay, ax, _CMP_GT_OS);
        num[g] = select (swap[g], ax, ay);
        den[g] = select (swap[g], ay, ax);
    }
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g)
    {
        // Comparing against scaled den picks the range without an extra division. The limits are
        // tan (3 pi / 16) and tan (pi / 16).
        const __m256d upper = _mm256_cmp_pd (num[g], _mm256_mul_pd (splat (0.66817863791929891), den[g]), _CMP_GT_OS);
        const __m256d middle = _mm256_andnot_pd (upper, _mm256_cmp_pd (num[g], _mm256_mul_pd (splat (0.19891236737965800), den[g]), _CMP_GT_OS));
        const __m256d c = _mm256_or_pd (_mm256_and_pd (upper, splat (1.0)), _mm256_and_pd (middle, splat (0.41421356237309503)));
        // base is the arc tangent of c. A ratio of 0.5 is in the middle range: t = (0.5 - 0.4142)
        // / (1 + 0.2071), about 0.0711, and pi / 8 plus its arc tangent gives 0.4636.
        base[g] = _mm256_or_pd (_mm256_and_pd (upper, splat (pi / 4.0)), _mm256_and_pd (middle, splat (pi / 8.0)));
        t[g] = _mm256_div_pd (_mm256_sub_pd (num[g], _mm256_mul_pd (c, den[g])), _mm256_add_pd (den[g], _mm256_mul_pd (c, num[g])));
    }
    __m256d z[G], p[G];
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g)
    {
        // A zero or infinite den makes the quotient NaN; clearing t leaves just base, which is 0
        // unless num is infinite too.
        t[g] = _mm256_andnot_pd (_mm256_or_pd (_mm256_cmp_pd (den[g], _mm256_setzero_pd(), _CMP_EQ_OQ), _mm256_cmp_pd (den[g], infinity, _CMP_EQ_OQ)), t[g]);
        z[g] = _mm256_mul_pd (t[g], t[g]);
        p[g] = splat (-1.0 / 15.0);
    }
    // Horner's scheme, so the highest power comes first and the order matters.
    const double coefficients[] = { 1.0 / 13.0, -1.0 / 11.0, 1.0 / 9.0, -1.0 / 7.0, 1.0 / 5.0, -1.0 / 3.0 };
#pragma GCC unroll 8
    for (double coefficient : coefficients)
    {
#pragma GCC unroll 8
        for (std::size_t g = 0; g < G; ++g)
            p[g] = _mm256_add_pd (_mm256_mul_pd (p[g], z[g]), splat (coefficient));
    }
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g)
    {
        __m256d a = _mm256_add_pd (base[g], _mm256_add_pd (t[g], _mm256_mul_pd (_mm256_mul_pd (p[g], z[g]), t[g])));
        a = select (_mm256_cmp_pd (num[g], infinity, _CMP_EQ_OQ), splat (pi / 4.0), a);
        // Undo the folds in this order: swap, sign of x, sign of y. For y = -1, x = -2, 0.4636
        // becomes 2.678, then -2.678.
        a = select (swap[g], _mm256_sub_pd (splat (pi / 2.0), a), a);
        // The blend reads only the sign bit, so x = -0.0 counts as negative.
        a = _mm256_blendv_pd (a, _mm256_sub_pd (splat (pi), a), x[g]); // x's sign bit set
        a = _mm256_or_pd (a, _mm256_and_pd (signBit, y[g]));
        // Last, because comparisons with NaN are false and the steps above may have left an
        // ordinary number.
        out[g] = select (_mm256_cmp_pd (x[g], y[g], _CMP_UNORD_Q), _mm256_add_pd (x[g], y[g]), a);
    }
}

/** Phases of 4 G bins, rounded to single precision, stored as doubles. */
template <std::size_t G>
TARNWICK_AVX void atan2OfGroups (const Complex* bins, double* phases) noexcept
{
    __m256d re[G], im[G], a[G];
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g)
    {
        const auto* f = reinterpret_cast<const float*> (bins + 4 * g);
        const __m128 lo = _mm_loadu_ps (f);
        const __m128 hi = _mm_loadu_ps (f + 4);
        re[g] = _mm256_cvtps_pd (_mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0)));
        im[g] = _mm256_cvtps_pd (_mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1)));
    }
    atan2Groups<G> (im, re, a);
#pragma GCC unroll 8
    for (std::size_t g = 0; g < G; ++g)
        _mm256_storeu_pd (phases + 4 * g, _mm256_cvtps_pd (_mm256_cvtpd_ps (a[g])));
}
} // namespace

__attribute__ ((target ("avx"))) void atan2Of (const Complex* bins, double* phases, int count) noexcept
{
    // Independent groups step by step, so the divisions and series of one overlap the others'.
    int k = 0;
    for (; k + 4 * groups <= count; k += 4 * groups)
        atan2OfGroups<groups> (bins + k, phases + k);
    // Runs at most once for a multiple of 8: 24 bins take one step of 16 and one of 8.
    for (; k < count; k += 8)
        atan2OfGroups<2> (bins + k, phases + k);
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
        // The old offset is read before the wrapped sum replaces it, so calls accumulate without
        // the angle growing.
        const __m256d q = _mm256_add_pd (_mm256_mul_pd (_mm256_mul_pd (rr, f), hh), _mm256_loadu_pd (phaseOffset + k));
        _mm256_storeu_pd (phaseOffset + k, wrap4 (q));
    }
}
} // namespace spectral::vecmath::wide
