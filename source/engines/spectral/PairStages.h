// PairStages: the radix-2 butterflies and stages shared by the paired transforms (PairFft,
// PairInverseFft), on points kept as separate real and imaginary arrays for two channels.
// Each butterfly is Fft's, operation for operation, so the stages give Fft's bits. Header
// only, inlined into the SSE2 and the AVX code of its users; no state.
#pragma once

#include <immintrin.h>

#include <cstring>

namespace spectral::pairstages
{
// The helpers take and return eight-lane vectors by value, which would change the calling
// convention without AVX; they are always inlined into the AVX or the SSE2 code, so no call
// with that convention exists.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

using Lanes4 = __m128;
using Lanes8 = __m256;

template <typename V>
inline __attribute__ ((always_inline)) V load (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
inline __attribute__ ((always_inline)) void store (float* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

/** Fft's butterfly: t = w x, then u + t and u - t, lane by lane. */
template <typename V>
inline __attribute__ ((always_inline)) void butterfly (V& ur, V& ui, V& xr, V& xi, const V& wr, const V& wi) noexcept
{
    const V tr = wr * xr - wi * xi;
    const V ti = wr * xi + wi * xr;
    xr = ur - tr;
    xi = ui - ti;
    ur = ur + tr;
    ui = ui + ti;
}

struct Parts
{
    float* re[2];
    float* im[2];
};

/** Spans s and 2s in one pass (s / 2 at least the lane count): within each block of 2s points
    the span-s butterflies, then the span-2s ones on their results. */
template <typename V>
inline __attribute__ ((always_inline)) void stagePair (const Parts& d, int n, int s, const float* wA, const float* wB) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (V) / sizeof (float));
    const int h = s / 2;
    for (int g = 0; g < n; g += 2 * s)
    {
        for (int j = 0; j < h; j += lanes)
        {
            const V ar = load<V> (wA + j), ai = load<V> (wA + h + j);
            const V b0r = load<V> (wB + j), b0i = load<V> (wB + s + j);
            const V b1r = load<V> (wB + h + j), b1i = load<V> (wB + s + h + j);
            for (int c = 0; c < 2; ++c)
            {
                float* re = d.re[c] + g + j;
                float* im = d.im[c] + g + j;
                V r0 = load<V> (re), i0 = load<V> (im);
                V r1 = load<V> (re + h), i1 = load<V> (im + h);
                V r2 = load<V> (re + s), i2 = load<V> (im + s);
                V r3 = load<V> (re + s + h), i3 = load<V> (im + s + h);
                butterfly (r0, i0, r1, i1, ar, ai);
                butterfly (r2, i2, r3, i3, ar, ai);
                butterfly (r0, i0, r2, i2, b0r, b0i);
                butterfly (r1, i1, r3, i3, b1r, b1i);
                store (re, r0), store (im, i0), store (re + h, r1), store (im + h, i1);
                store (re + s, r2), store (im + s, i2), store (re + s + h, r3), store (im + s + h, i3);
            }
        }
    }
}

/** One span-s stage (s / 2 at least the lane count). */
template <typename V>
inline __attribute__ ((always_inline)) void stage (const Parts& d, int n, int s, const float* w) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (V) / sizeof (float));
    const int h = s / 2;
    for (int g = 0; g < n; g += s)
    {
        for (int j = 0; j < h; j += lanes)
        {
            const V wr = load<V> (w + j), wi = load<V> (w + h + j);
            for (int c = 0; c < 2; ++c)
            {
                float* re = d.re[c] + g + j;
                float* im = d.im[c] + g + j;
                V r0 = load<V> (re), i0 = load<V> (im);
                V r1 = load<V> (re + h), i1 = load<V> (im + h);
                butterfly (r0, i0, r1, i1, wr, wi);
                store (re, r0), store (im, i0), store (re + h, r1), store (im + h, i1);
            }
        }
    }
}

/** Spans 8 up to n/2, two at a time where two remain (one otherwise). Returns the log2 of the
    last span, whose stage the caller runs its own way (into bins, or into the output rings). */
template <typename V>
inline __attribute__ ((always_inline)) int middleStages (const Parts& d, int n, const float* tw, const int* start) noexcept
{
    int s = 8, log = 3;
    if (sizeof (V) == sizeof (Lanes8)) // span 8 has four butterflies per block: four lanes
    {
        stagePair<Lanes4> (d, n, s, tw + start[log], tw + start[log + 1]);
        s *= 4, log += 2;
    }
    while (s < n)
    {
        if (2 * s < n)
        {
            stagePair<V> (d, n, s, tw + start[log], tw + start[log + 1]);
            s *= 4, log += 2;
        }
        else
        {
            stage<V> (d, n, s, tw + start[log]);
            s *= 2, log += 1;
        }
    }
    return log;
}

#pragma GCC diagnostic pop
} // namespace spectral::pairstages
