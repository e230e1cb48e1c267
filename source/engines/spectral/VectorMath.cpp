#include "VectorMath.h"

#include "VectorMathWide.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace spectral::vecmath
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 2.0 * pi;

const __m128d signBit = _mm_set1_pd (-0.0);

// AVX versions take over where the processor has it; they give the same results.
bool useWide = __builtin_cpu_supports ("avx");

inline __attribute__ ((always_inline)) __m128d select (__m128d mask, __m128d ifTrue, __m128d ifFalse) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, ifFalse));
}

/** Exact floor of two doubles: round |x| to an integer through 2^52, restore the sign and
    step down where that went up. Values of 2^52 and more (and NaN, infinities) are integers
    already and pass unchanged. */
inline __attribute__ ((always_inline)) __m128d floor2 (__m128d x) noexcept
{
    const __m128d twoTo52 = _mm_set1_pd (4503599627370496.0);
    const __m128d magnitude = _mm_andnot_pd (signBit, x);
    const __m128d rounded = _mm_sub_pd (_mm_add_pd (magnitude, twoTo52), twoTo52);
    __m128d t = _mm_or_pd (rounded, _mm_and_pd (signBit, x));
    t = _mm_sub_pd (t, _mm_and_pd (_mm_cmpgt_pd (t, x), _mm_set1_pd (1.0)));
    return select (_mm_cmplt_pd (magnitude, twoTo52), t, x);
}

/** x - 2 pi floor ((x + pi) / 2 pi), operation for operation. */
inline __attribute__ ((always_inline)) __m128d wrap2 (__m128d x) noexcept
{
    const __m128d turns = floor2 (_mm_div_pd (_mm_add_pd (x, _mm_set1_pd (pi)), _mm_set1_pd (twoPi)));
    return _mm_sub_pd (x, _mm_mul_pd (_mm_set1_pd (twoPi), turns));
}

/** Real and imaginary parts of four bins as floats. */
inline __attribute__ ((always_inline)) void deinterleave (const Complex* bins, __m128& re, __m128& im) noexcept
{
    const auto* f = reinterpret_cast<const float*> (bins);
    const __m128 a = _mm_loadu_ps (f);
    const __m128 b = _mm_loadu_ps (f + 4);
    re = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    im = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
}

/** All-ones in the lanes whose sign bit is set (negative numbers, -0 and negative NaN). */
__m128d signMask (__m128d x) noexcept
{
    return _mm_castsi128_pd (_mm_shuffle_epi32 (_mm_srai_epi32 (_mm_castpd_si128 (x), 31), _MM_SHUFFLE (3, 3, 1, 1)));
}

__m128d lowPair (__m128 v) noexcept { return _mm_cvtps_pd (v); }
__m128d highPair (__m128 v) noexcept { return _mm_cvtps_pd (_mm_movehl_ps (v, v)); }

inline __attribute__ ((always_inline)) __m128d hypot2 (__m128d x, __m128d y) noexcept
{
    const __m128d infinity = _mm_set1_pd (HUGE_VAL);
    const __m128d root = _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (x, x), _mm_mul_pd (y, y)));
    const __m128d eitherInfinite = _mm_or_pd (_mm_cmpeq_pd (_mm_andnot_pd (signBit, x), infinity),
                                              _mm_cmpeq_pd (_mm_andnot_pd (signBit, y), infinity));
    return select (eitherInfinite, infinity, root);
}

/** atan2 (y, x) of two doubles. The ratio of the smaller to the larger part is reduced around
    0, tan (pi/8) or 1 to at most tan (pi/16) in magnitude, where the arc tangent's series up to
    the 15th power is within 1e-13 relative; then the octant, the half plane and the sign
    of y are restored. */
inline __attribute__ ((always_inline)) __m128d atan2x2 (__m128d y, __m128d x) noexcept
{
    const __m128d ax = _mm_andnot_pd (signBit, x);
    const __m128d ay = _mm_andnot_pd (signBit, y);
    const __m128d swap = _mm_cmpgt_pd (ay, ax);
    const __m128d num = select (swap, ax, ay);
    const __m128d den = select (swap, ay, ax);

    const __m128d upper = _mm_cmpgt_pd (num, _mm_mul_pd (_mm_set1_pd (0.66817863791929891), den));                         // tan (3pi/16)
    const __m128d middle = _mm_andnot_pd (upper, _mm_cmpgt_pd (num, _mm_mul_pd (_mm_set1_pd (0.19891236737965800), den))); // tan (pi/16)
    const __m128d c = _mm_or_pd (_mm_and_pd (upper, _mm_set1_pd (1.0)), _mm_and_pd (middle, _mm_set1_pd (0.41421356237309503)));
    const __m128d base = _mm_or_pd (_mm_and_pd (upper, _mm_set1_pd (pi / 4.0)), _mm_and_pd (middle, _mm_set1_pd (pi / 8.0)));

    // (num/den - c) / (1 + c num/den) in one division; both parts zero, or the larger one
    // infinite, count as 0.
    __m128d t = _mm_div_pd (_mm_sub_pd (num, _mm_mul_pd (c, den)), _mm_add_pd (den, _mm_mul_pd (c, num)));
    t = _mm_andnot_pd (_mm_or_pd (_mm_cmpeq_pd (den, _mm_setzero_pd()), _mm_cmpeq_pd (den, _mm_set1_pd (HUGE_VAL))), t);

    const __m128d z = _mm_mul_pd (t, t);
    __m128d p = _mm_set1_pd (-1.0 / 15.0);
    p = _mm_add_pd (_mm_mul_pd (p, z), _mm_set1_pd (1.0 / 13.0));
    p = _mm_add_pd (_mm_mul_pd (p, z), _mm_set1_pd (-1.0 / 11.0));
    p = _mm_add_pd (_mm_mul_pd (p, z), _mm_set1_pd (1.0 / 9.0));
    p = _mm_add_pd (_mm_mul_pd (p, z), _mm_set1_pd (-1.0 / 7.0));
    p = _mm_add_pd (_mm_mul_pd (p, z), _mm_set1_pd (1.0 / 5.0));
    p = _mm_add_pd (_mm_mul_pd (p, z), _mm_set1_pd (-1.0 / 3.0));
    __m128d a = _mm_add_pd (base, _mm_add_pd (t, _mm_mul_pd (_mm_mul_pd (p, z), t)));

    // Both parts infinite: the diagonal.
    a = select (_mm_cmpeq_pd (num, _mm_set1_pd (HUGE_VAL)), _mm_set1_pd (pi / 4.0), a);
    a = select (swap, _mm_sub_pd (_mm_set1_pd (pi / 2.0), a), a);
    a = select (signMask (x), _mm_sub_pd (_mm_set1_pd (pi), a), a);
    a = _mm_or_pd (a, _mm_and_pd (signBit, y));
    return select (_mm_cmpunord_pd (x, y), _mm_add_pd (x, y), a);
}

/** sin and cos of two doubles in [-pi, pi]: the angle less the nearest multiple of pi/2
    (exact there), the series of sine up to the 13th and cosine up to the 14th power on
    [-pi/4, pi/4] (within 3e-14), then the quadrant. */
inline __attribute__ ((always_inline)) void sinCos2 (__m128d angle, __m128d& sine, __m128d& cosine) noexcept
{
    const __m128d shifter = _mm_set1_pd (6755399441055744.0); // 1.5 * 2^52: rounds to an integer
    const __m128d shifted = _mm_add_pd (_mm_mul_pd (angle, _mm_set1_pd (2.0 / pi)), shifter);
    const __m128d n = _mm_sub_pd (shifted, shifter);
    const __m128i quadrant = _mm_castpd_si128 (shifted); // n in the low bits of each lane

    const __m128d r = _mm_sub_pd (_mm_sub_pd (angle, _mm_mul_pd (n, _mm_set1_pd (1.5707963267948966))),
                                  _mm_mul_pd (n, _mm_set1_pd (6.123233995736766e-17)));
    const __m128d z = _mm_mul_pd (r, r);

    __m128d s = _mm_set1_pd (1.0 / 6227020800.0);
    s = _mm_add_pd (_mm_mul_pd (s, z), _mm_set1_pd (-1.0 / 39916800.0));
    s = _mm_add_pd (_mm_mul_pd (s, z), _mm_set1_pd (1.0 / 362880.0));
    s = _mm_add_pd (_mm_mul_pd (s, z), _mm_set1_pd (-1.0 / 5040.0));
    s = _mm_add_pd (_mm_mul_pd (s, z), _mm_set1_pd (1.0 / 120.0));
    s = _mm_add_pd (_mm_mul_pd (s, z), _mm_set1_pd (-1.0 / 6.0));
    s = _mm_add_pd (r, _mm_mul_pd (_mm_mul_pd (s, z), r));
    s = select (_mm_cmpeq_pd (r, _mm_setzero_pd()), r, s); // sin (-0) is -0

    __m128d c = _mm_set1_pd (1.0 / 87178291200.0);
    c = _mm_add_pd (_mm_mul_pd (c, z), _mm_set1_pd (-1.0 / 479001600.0));
    c = _mm_add_pd (_mm_mul_pd (c, z), _mm_set1_pd (1.0 / 3628800.0));
    c = _mm_add_pd (_mm_mul_pd (c, z), _mm_set1_pd (-1.0 / 40320.0));
    c = _mm_add_pd (_mm_mul_pd (c, z), _mm_set1_pd (1.0 / 720.0));
    c = _mm_add_pd (_mm_mul_pd (c, z), _mm_set1_pd (-1.0 / 24.0));
    c = _mm_add_pd (_mm_mul_pd (c, z), _mm_set1_pd (0.5));
    c = _mm_sub_pd (_mm_set1_pd (1.0), _mm_mul_pd (c, z));

    // Quadrant q: sin = (s, c, -s, -c)[q], cos = (c, -s, -c, s)[q].
    const __m128i low = _mm_shuffle_epi32 (quadrant, _MM_SHUFFLE (2, 2, 0, 0));
    const __m128d odd = _mm_castsi128_pd (_mm_cmpeq_epi32 (_mm_and_si128 (low, _mm_set1_epi32 (1)), _mm_set1_epi32 (1)));
    const __m128i sinFlip = _mm_slli_epi64 (_mm_and_si128 (low, _mm_set_epi32 (0, 2, 0, 2)), 62);
    const __m128i cosFlip = _mm_slli_epi64 (_mm_and_si128 (_mm_add_epi32 (low, _mm_set1_epi32 (1)), _mm_set_epi32 (0, 2, 0, 2)), 62);
    sine = _mm_xor_pd (select (odd, c, s), _mm_castsi128_pd (sinFlip));
    cosine = _mm_xor_pd (select (odd, s, c), _mm_castsi128_pd (cosFlip));
}

__m128 pairsToFloats (__m128d low, __m128d high) noexcept
{
    return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high));
}
} // namespace

void hypotOf (const Complex* bins, float* out, int count) noexcept
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        __m128 re, im;
        deinterleave (bins + k, re, im);
        _mm_storeu_ps (out + k, pairsToFloats (hypot2 (lowPair (re), lowPair (im)), hypot2 (highPair (re), highPair (im))));
    }
    for (; k < count; ++k)
    {
        const __m128d h = hypot2 (_mm_set1_pd (static_cast<double> (bins[k].re)), _mm_set1_pd (static_cast<double> (bins[k].im)));
        out[k] = _mm_cvtss_f32 (_mm_cvtpd_ps (h));
    }
}

BinSums magnitudesOf (const Complex* left, const Complex* right, float* magnitude, float* previous, int count) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    // The four sums run two to a register, (left energy, right energy) and (flux, total): each
    // lane adds its own terms one bin after another, as the scalar sums do.
    __m128d energies = _mm_setzero_pd();
    __m128d changes = _mm_setzero_pd();
    auto addInOrder = [] (__m128d sum, __m128 a, __m128 b) {
        const __m128 low = _mm_unpacklo_ps (a, b);  // a0 b0 a1 b1
        const __m128 high = _mm_unpackhi_ps (a, b); // a2 b2 a3 b3
        sum = _mm_add_pd (sum, _mm_cvtps_pd (low));
        sum = _mm_add_pd (sum, _mm_cvtps_pd (_mm_movehl_ps (low, low)));
        sum = _mm_add_pd (sum, _mm_cvtps_pd (high));
        return _mm_add_pd (sum, _mm_cvtps_pd (_mm_movehl_ps (high, high)));
    };

    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        __m128 reL, imL, reR, imR;
        deinterleave (left + k, reL, imL);
        deinterleave (right + k, reR, imR);
        const __m128 hL = pairsToFloats (hypot2 (lowPair (reL), lowPair (imL)), hypot2 (highPair (reL), highPair (imL)));
        const __m128 hR = pairsToFloats (hypot2 (lowPair (reR), lowPair (imR)), hypot2 (highPair (reR), highPair (imR)));
        const __m128 m = _mm_add_ps (hL, hR);
        const __m128 p = _mm_loadu_ps (previous + k);
        const __m128 energyL = _mm_add_ps (_mm_mul_ps (imL, imL), _mm_mul_ps (reL, reL));
        const __m128 energyR = _mm_add_ps (_mm_mul_ps (imR, imR), _mm_mul_ps (reR, reR));
        // max (x, 0) as the scalar std::max (x, 0.0f) takes it: x unless x < 0 (NaN stays).
        const __m128 d = _mm_sub_ps (m, p);
        const __m128 rise = _mm_andnot_ps (_mm_cmplt_ps (d, zero), d);
        _mm_storeu_ps (magnitude + k, m);
        _mm_storeu_ps (previous + k, m);

        energies = addInOrder (energies, energyL, energyR);
        changes = addInOrder (changes, rise, p);
    }

    BinSums sums;
    sums.leftEnergy = _mm_cvtsd_f64 (energies);
    sums.rightEnergy = _mm_cvtsd_f64 (_mm_unpackhi_pd (energies, energies));
    sums.flux = _mm_cvtsd_f64 (changes);
    sums.total = _mm_cvtsd_f64 (_mm_unpackhi_pd (changes, changes));
    for (; k < count; ++k)
    {
        float h[2];
        hypotOf (left + k, h, 1);
        hypotOf (right + k, h + 1, 1);
        const float m = h[0] + h[1];
        sums.leftEnergy += static_cast<double> (left[k].im * left[k].im + left[k].re * left[k].re);
        sums.rightEnergy += static_cast<double> (right[k].im * right[k].im + right[k].re * right[k].re);
        sums.flux += static_cast<double> (std::max (m - previous[k], 0.0f));
        sums.total += static_cast<double> (previous[k]);
        magnitude[k] = m;
        previous[k] = m;
    }
    return sums;
}

void allowWide (bool allow) noexcept
{
    useWide = allow && __builtin_cpu_supports ("avx");
}

void atan2Of (const Complex* bins, double* phases, int count) noexcept
{
    int k = 0;
    if (useWide)
    {
        k = count - count % 8;
        wide::atan2Of (bins, phases, k);
    }
    for (; k + 4 <= count; k += 4)
    {
        __m128 re, im;
        deinterleave (bins + k, re, im);
        const __m128 a = pairsToFloats (atan2x2 (lowPair (im), lowPair (re)), atan2x2 (highPair (im), highPair (re)));
        _mm_storeu_pd (phases + k, lowPair (a));
        _mm_storeu_pd (phases + k + 2, highPair (a));
    }
    for (; k < count; ++k)
    {
        const __m128d a = atan2x2 (_mm_set1_pd (static_cast<double> (bins[k].im)), _mm_set1_pd (static_cast<double> (bins[k].re)));
        phases[k] = static_cast<double> (_mm_cvtss_f32 (_mm_cvtpd_ps (a)));
    }
}

void sinCosOf (const float* angles, float* sines, float* cosines, int count) noexcept
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m128 a = _mm_loadu_ps (angles + k);
        __m128d s0, c0, s1, c1;
        sinCos2 (lowPair (a), s0, c0);
        sinCos2 (highPair (a), s1, c1);
        _mm_storeu_ps (sines + k, pairsToFloats (s0, s1));
        _mm_storeu_ps (cosines + k, pairsToFloats (c0, c1));
    }
    for (; k < count; ++k)
    {
        __m128d s, c;
        sinCos2 (_mm_set1_pd (static_cast<double> (angles[k])), s, c);
        sines[k] = _mm_cvtss_f32 (_mm_cvtpd_ps (s));
        cosines[k] = _mm_cvtss_f32 (_mm_cvtpd_ps (c));
    }
}

void advanceBins (const double* phase, const double* previous, const double* expected, double r, double hop,
                  double* binFrequency, double* phaseOffset, int count) noexcept
{
    const __m128d rr = _mm_set1_pd (r);
    const __m128d hh = _mm_set1_pd (hop);
    const __m128d perHop = _mm_set1_pd (1.0 / hop);
    int k = 0;
    if (useWide)
    {
        k = count - count % 4;
        wide::advanceBins (phase, previous, expected, r, hop, binFrequency, phaseOffset, k);
    }
    for (; k + 2 <= count; k += 2)
    {
        const __m128d e = _mm_loadu_pd (expected + k);
        const __m128d d = wrap2 (_mm_sub_pd (_mm_sub_pd (_mm_loadu_pd (phase + k), _mm_loadu_pd (previous + k)), e));
        const __m128d f = _mm_mul_pd (_mm_add_pd (d, e), perHop);
        _mm_storeu_pd (binFrequency + k, f);
        const __m128d q = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (rr, f), hh), _mm_loadu_pd (phaseOffset + k));
        _mm_storeu_pd (phaseOffset + k, wrap2 (q));
    }
    for (; k < count; ++k)
    {
        const double d = _mm_cvtsd_f64 (wrap2 (_mm_set1_pd (phase[k] - previous[k] - expected[k])));
        binFrequency[k] = (d + expected[k]) * (1.0 / hop);
        phaseOffset[k] = _mm_cvtsd_f64 (wrap2 (_mm_set1_pd (r * binFrequency[k] * hop + phaseOffset[k])));
    }
}

double floorOf (double x) noexcept
{
    return _mm_cvtsd_f64 (floor2 (_mm_set1_pd (x)));
}
} // namespace spectral::vecmath
