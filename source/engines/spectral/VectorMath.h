// VectorMath: the per-bin transcendental functions of the Modern engine's frames, four or
// two bins at a time in SSE2 (baseline x86-64; twice that in AVX where present), so that a frame no longer waits on one math
// library call per bin. Internally in double precision, so every result is the float nearest
// to the exact value in practically every case, within 1 ULP of the standard library's
// single-precision functions; the hypotenuse is the standard library's own computation and
// equals it bit for bit. Plain functions on caller-owned arrays; audio thread, no allocation.
#pragma once

#include "Complex.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

namespace spectral::vecmath
{
/** out[k] = hypot (bins[k].re, bins[k].im) in single precision for k < count, as
    sqrt ((double) re * re + (double) im * im) rounded to float (infinite when either part is,
    even if the other is NaN). */
void hypotOf (const Complex* bins, float* out, int count) noexcept;

/** The four running sums of a frame's magnitude pass, each added bin by bin in ascending order. */
struct BinSums
{
    double leftEnergy = 0.0;  // sum of the single-precision im * im + re * re of the left bins
    double rightEnergy = 0.0; // the same for the right bins
    double flux = 0.0;        // sum of max (magnitude - previous magnitude, 0)
    double total = 0.0;       // sum of the previous magnitudes
};

/** The magnitude pass of a frame in one sweep: magnitude[k] = hypot (left[k]) + hypot (right[k])
    (each as hypotOf), the sums of BinSums in bin order, and previous[k] = magnitude[k]
    afterwards, for k < count. */
BinSums magnitudesOf (const Complex* left, const Complex* right, float* magnitude, float* previous, int count) noexcept;

/** phases[k] = atan2 (bins[k].im, bins[k].re) rounded to single precision, stored as double,
    for k < count, with the standard library's signed zeros, infinities and NaN. */
void atan2Of (const Complex* bins, double* phases, int count) noexcept;

/** sines[k] = sin (angles[k]) and cosines[k] = cos (angles[k]) in single precision for
    k < count; accurate for angles in [-pi, pi], which is all the engine passes. */
void sinCosOf (const float* angles, float* sines, float* cosines, int count) noexcept;

/** std::round (halves away from zero) without the library call: below 2^52 the truncation
    through an integer, the remainder and the step of one are exact; larger values, infinities
    and NaN are returned as they are, as std::round returns them. */
inline double roundHalfAway (double x) noexcept
{
    if (! (std::fabs (x) < 4503599627370496.0))
        return x;
    // The step up or down without a branch: the remainder's side is as good as random.
    const double t = static_cast<double> (static_cast<int64_t> (x));
    const __m128d rest = _mm_set_sd (x - t);
    const __m128d one = _mm_set_sd (1.0);
    const __m128d up = _mm_and_pd (_mm_cmpge_sd (rest, _mm_set_sd (0.5)), one);
    const __m128d down = _mm_and_pd (_mm_cmple_sd (rest, _mm_set_sd (-0.5)), one);
    return std::copysign (_mm_cvtsd_f64 (_mm_sub_sd (_mm_add_sd (_mm_set_sd (t), up), down)), x);
}

/** out[k] += (c x - s y, c y + s x) for (x, y) = in[k], k < count, each part in single
    precision in that order, as the scalar expressions; in and out must not overlap. Inline:
    regions are often only a few bins long. */
inline void rotateAdd (const Complex* in, Complex* out, float c, float s, int count) noexcept
{
    // (c x - s y, c y + s x): c times the bin plus s times the bin with its parts swapped,
    // whose real lanes are negated (adding -sy is subtracting sy exactly).
    const __m128 cc = _mm_set1_ps (c);
    const __m128 ss = _mm_set1_ps (s);
    const __m128 realLanesSign = _mm_castsi128_ps (_mm_set_epi32 (0, static_cast<int> (0x80000000u), 0, static_cast<int> (0x80000000u)));
    const auto* src = reinterpret_cast<const float*> (in);
    auto* dst = reinterpret_cast<float*> (out);
    int k = 0;
    for (; k + 2 <= count; k += 2)
    {
        const __m128 v = _mm_loadu_ps (src + 2 * k);
        const __m128 swapped = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1));
        const __m128 t = _mm_add_ps (_mm_mul_ps (cc, v), _mm_xor_ps (_mm_mul_ps (ss, swapped), realLanesSign));
        _mm_storeu_ps (dst + 2 * k, _mm_add_ps (_mm_loadu_ps (dst + 2 * k), t));
    }
    for (; k < count; ++k)
    {
        const float x = in[k].re;
        const float y = in[k].im;
        out[k].re += c * x - s * y;
        out[k].im += c * y + s * x;
    }
}

/** rotateAdd of both channels' bins by the same rotation: outL[k] and outR[k] get inL[k] and
    inR[k] rotated, with the same results. One loop for both, and an odd last bin done in the
    lower half of a register with the same operations, since regions are often short. */
inline void rotateAddPair (const Complex* inL, const Complex* inR, Complex* outL, Complex* outR, float c, float s, int count) noexcept
{
    const __m128 cc = _mm_set1_ps (c);
    const __m128 ss = _mm_set1_ps (s);
    const __m128 realLanesSign = _mm_castsi128_ps (_mm_set_epi32 (0, static_cast<int> (0x80000000u), 0, static_cast<int> (0x80000000u)));
    auto rotated = [&] (__m128 v) {
        const __m128 swapped = _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1));
        return _mm_add_ps (_mm_mul_ps (cc, v), _mm_xor_ps (_mm_mul_ps (ss, swapped), realLanesSign));
    };
    const auto* srcL = reinterpret_cast<const float*> (inL);
    const auto* srcR = reinterpret_cast<const float*> (inR);
    auto* dstL = reinterpret_cast<float*> (outL);
    auto* dstR = reinterpret_cast<float*> (outR);
    int k = 0;
    for (; k + 2 <= count; k += 2)
    {
        const __m128 tL = rotated (_mm_loadu_ps (srcL + 2 * k));
        const __m128 tR = rotated (_mm_loadu_ps (srcR + 2 * k));
        _mm_storeu_ps (dstL + 2 * k, _mm_add_ps (_mm_loadu_ps (dstL + 2 * k), tL));
        _mm_storeu_ps (dstR + 2 * k, _mm_add_ps (_mm_loadu_ps (dstR + 2 * k), tR));
    }
    if (k < count)
    {
        // __m64 may alias the bins.
        auto loadOne = [] (const float* f) { return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (f)); };
        auto storeOne = [] (float* f, __m128 v) { _mm_storel_pi (reinterpret_cast<__m64*> (f), v); };
        storeOne (dstL + 2 * k, _mm_add_ps (loadOne (dstL + 2 * k), rotated (loadOne (srcL + 2 * k))));
        storeOne (dstR + 2 * k, _mm_add_ps (loadOne (dstR + 2 * k), rotated (loadOne (srcR + 2 * k))));
    }
}

/** The frequency and offset pass of a frame, two bins at a time with the scalar operations and
    results: for k < count, with wrap (x) = x - 2 pi floor ((x + pi) / 2 pi),
    d = wrap (phase[k] - previous[k] - expected[k]),
    binFrequency[k] = (d + expected[k]) * perHop (perHop = 1 / hop, a power of two) and
    phaseOffset[k] = wrap (r * binFrequency[k] * hop + phaseOffset[k]). */
void advanceBins (const double* phase, const double* previous, const double* expected, double r, double hop,
                  double* binFrequency, double* phaseOffset, int count) noexcept;

/** Test hook: false keeps every function to its SSE2 code where AVX is available; true (the
    default) lets the arc tangent and the frequency pass take AVX where the processor has it. */
void allowWide (bool allow) noexcept;

/** The exact floor of a double, as std::floor, for every input. */
double floorOf (double x) noexcept;
} // namespace spectral::vecmath
