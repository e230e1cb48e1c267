#include "PairInverseFft.h"

#include "Fft.h"
#include "PairStages.h"
#include "RealFft.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>

namespace spectral
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using namespace pairstages;

/** The last stage (span n of the half transform), scaled by 1/n (a power of two, so the product
    is the quotient RealFft divides out), its points interleaved back into real samples and
    overlap-added with the window and gain, in the order of the scalar expression. */
template <typename V>
inline __attribute__ ((always_inline)) void lastStageAdd (const Parts& d, int n, const float* w,
                                                          const PairInverseFft::OverlapAdd& t) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (V) / sizeof (float));
    const int h = n / 2;
    const float reciprocal = 1.0f / static_cast<float> (n);
    V scale, gain;
    for (int l = 0; l < lanes; ++l)
        scale[l] = reciprocal, gain[l] = t.gain;

    auto add = [&] (float* ring, int sample, const V& re, const V& im) {
        // A run of 2 * lanes samples never crosses the accumulator's end: its start and length
        // are multiples of N/4.
        float* out = ring + ((t.start + static_cast<uint64_t> (sample)) & t.mask);
        V lo, hi;
        if constexpr (lanes == 8)
        {
            // Interleaving as a plain lane permutation, which gcc and clang both compile.
            lo = __builtin_shufflevector (re, im, 0, 8, 1, 9, 2, 10, 3, 11);
            hi = __builtin_shufflevector (re, im, 4, 12, 5, 13, 6, 14, 7, 15);
        }
        else
        {
            lo = _mm_unpacklo_ps (re, im);
            hi = _mm_unpackhi_ps (re, im);
        }
        store (out, load<V> (out) + load<V> (t.window + sample) * lo * gain);
        store (out + lanes, load<V> (out + lanes) + load<V> (t.window + sample + lanes) * hi * gain);
    };

    for (int c = 0; c < 2; ++c)
    {
        for (int j = 0; j < h; j += lanes)
        {
            V ur = load<V> (d.re[c] + j), ui = load<V> (d.im[c] + j);
            V xr = load<V> (d.re[c] + h + j), xi = load<V> (d.im[c] + h + j);
            butterfly (ur, ui, xr, xi, load<V> (w + j), load<V> (w + h + j));
            add (t.accumulator[c], 2 * j, ur * scale, ui * scale);
            add (t.accumulator[c], 2 * (j + h), xr * scale, xi * scale);
        }
    }
}

/** The middle spans, then the last stage. */
template <typename V>
inline __attribute__ ((always_inline)) void laterStagesAdd (const Parts& d, int n, const float* tw, const int* start,
                                                            const PairInverseFft::OverlapAdd& t) noexcept
{
    const int log = middleStages<V> (d, n, tw, start);
    lastStageAdd<V> (d, n, tw + start[log], t);
}

__attribute__ ((target ("avx"))) void laterStagesAddWide (const Parts& d, int n, const float* tw, const int* start,
                                                          const PairInverseFft::OverlapAdd& t) noexcept
{
    laterStagesAdd<Lanes8> (d, n, tw, start, t);
}
} // namespace

#pragma GCC diagnostic pop

void PairInverseFft::prepare (int newSize)
{
    size = newSize;
    const int m = size / 2;

    Fft reference;
    reference.prepare (m);
    bitReverse.assign (reference.getBitReverse(), reference.getBitReverse() + m);
    const Complex* w = reference.getTwiddles();

    // The inverse uses the conjugated twiddles; negating the imaginary part is exact.
    twiddles.clear();
    stageStart.assign (32, 0);
    int log = 1;
    for (int span = 2; span <= m; span *= 2, ++log)
    {
        stageStart[static_cast<size_t> (log)] = static_cast<int> (twiddles.size());
        const int stride = m / span;
        for (int j = 0; j < span / 2; ++j)
            twiddles.push_back (w[j * stride].re);
        for (int j = 0; j < span / 2; ++j)
            twiddles.push_back (-w[j * stride].im);
    }

    splitTwiddles.assign (static_cast<size_t> (m), Complex {});
    for (int k = 0; k < m; ++k)
    {
        const auto angle = static_cast<float> (-2.0 * 3.141592653589793 * k / size);
        splitTwiddles[static_cast<size_t> (k)] = { std::cos (angle), std::sin (angle) };
    }
    splitRe.assign (static_cast<size_t> (m), 0.0f);
    splitIm.assign (static_cast<size_t> (m), 0.0f);
    for (size_t k = 0; k < splitTwiddles.size(); ++k)
        splitRe[k] = splitTwiddles[k].re, splitIm[k] = splitTwiddles[k].im;

    workspace.assign (static_cast<size_t> (2 * size + 8), 0.0f); // slack for the alignment
    const auto address = reinterpret_cast<std::uintptr_t> (workspace.data());
    offset = static_cast<int> (((32 - address % 32) % 32) / sizeof (float));
    useWide = __builtin_cpu_supports ("avx");
}

void PairInverseFft::split (const Complex* bins, float* re, float* im) const noexcept
{
    // RealFft's split pass, each point written straight to its bit-reversed place: Z = E + iO
    // with E = (X[k] + conj X[m-k]) / 2, O = (X[k] - conj X[m-k]) conj (W^k) / 2, and
    // Z[m - k] = conj (E - iO). At k = m/2 the second write wins, as there.
    const int m = size / 2;
    const int32_t* br = bitReverse.data();
    const float x0 = bins[0].re;
    const float xm = bins[m].re;
    re[0] = 0.5f * (x0 + xm);
    im[0] = 0.5f * (x0 - xm);

    // Four k at a time, k = 1 .. m/2 - 1 (their places are all distinct), with the scalar
    // operations lane by lane; the rest, ending with k = m/2, one at a time.
    const auto* f = reinterpret_cast<const float*> (bins);
    const __m128 half = _mm_set1_ps (0.5f);
    alignas (16) float z[4][4];
    int k = 1;
    for (; k + 4 <= m / 2; k += 4)
    {
        const __m128 a0 = _mm_loadu_ps (f + 2 * k), a1 = _mm_loadu_ps (f + 2 * k + 4);
        const __m128 b0 = _mm_loadu_ps (f + 2 * (m - k - 3)), b1 = _mm_loadu_ps (f + 2 * (m - k - 3) + 4);
        const __m128 aRe = _mm_shuffle_ps (a0, a1, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 aIm = _mm_shuffle_ps (a0, a1, _MM_SHUFFLE (3, 1, 3, 1));
        // X[m - k] for k, k + 1, k + 2, k + 3: the four bins below m - k + 1, reversed.
        const __m128 bRe = _mm_shuffle_ps (b1, b0, _MM_SHUFFLE (0, 2, 0, 2));
        const __m128 bIm = _mm_shuffle_ps (b1, b0, _MM_SHUFFLE (1, 3, 1, 3));

        const __m128 eRe = half * (aRe + bRe);
        const __m128 eIm = half * (aIm - bIm);
        const __m128 dRe = half * (aRe - bRe);
        const __m128 dIm = half * (aIm + bIm);
        const __m128 wRe = _mm_loadu_ps (splitRe.data() + k);
        const __m128 wIm = _mm_loadu_ps (splitIm.data() + k);
        const __m128 oRe = dRe * wRe + dIm * wIm;
        const __m128 oIm = dIm * wRe - dRe * wIm;

        _mm_store_ps (z[0], eRe - oIm);
        _mm_store_ps (z[1], eIm + oRe);
        _mm_store_ps (z[2], eRe + oIm);
        _mm_store_ps (z[3], oRe - eIm);
        for (int l = 0; l < 4; ++l)
        {
            const auto p = static_cast<size_t> (br[k + l]);
            const auto q = static_cast<size_t> (br[m - k - l]);
            re[p] = z[0][l];
            im[p] = z[1][l];
            re[q] = z[2][l];
            im[q] = z[3][l];
        }
    }

    for (; k <= m / 2; ++k)
    {
        const auto pair = InverseSplit::of (bins[k], bins[m - k], splitTwiddles[static_cast<size_t> (k)]);
        const auto p = static_cast<size_t> (br[k]);
        const auto q = static_cast<size_t> (br[m - k]);
        re[p] = pair.low.re;
        im[p] = pair.low.im;
        re[q] = pair.high.re;
        im[q] = pair.high.im;
    }
}

void PairInverseFft::inverseAdd (const Complex* const bins[2], const OverlapAdd& target) noexcept
{
    const int n = size / 2;
    Parts d {};
    for (int c = 0; c < 2; ++c)
    {
        d.re[c] = workspace.data() + offset + 2 * c * n;
        d.im[c] = d.re[c] + n;
        split (bins[c], d.re[c], d.im[c]);
    }

    // Spans 2 and 4 in one pass on blocks of 16 points held transposed: lane l of row e is
    // point 16q + 4l + e, so every butterfly of both stages is one lane-wise operation.
    const float* tw = twiddles.data();
    const Lanes4 w2r = _mm_set1_ps (tw[stageStart[1]]), w2i = _mm_set1_ps (tw[stageStart[1] + 1]);
    const Lanes4 w40r = _mm_set1_ps (tw[stageStart[2]]), w40i = _mm_set1_ps (tw[stageStart[2] + 2]);
    const Lanes4 w41r = _mm_set1_ps (tw[stageStart[2] + 1]), w41i = _mm_set1_ps (tw[stageStart[2] + 3]);
    for (int c = 0; c < 2; ++c)
    {
        for (int q = 0; q < n; q += 16)
        {
            float* re = d.re[c] + q;
            float* im = d.im[c] + q;
            Lanes4 r[4], i[4];
            for (int l = 0; l < 4; ++l)
            {
                r[l] = _mm_load_ps (re + 4 * l);
                i[l] = _mm_load_ps (im + 4 * l);
            }
            _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
            _MM_TRANSPOSE4_PS (i[0], i[1], i[2], i[3]);
            butterfly (r[0], i[0], r[1], i[1], w2r, w2i);
            butterfly (r[2], i[2], r[3], i[3], w2r, w2i);
            butterfly (r[0], i[0], r[2], i[2], w40r, w40i);
            butterfly (r[1], i[1], r[3], i[3], w41r, w41i);
            _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
            _MM_TRANSPOSE4_PS (i[0], i[1], i[2], i[3]);
            for (int l = 0; l < 4; ++l)
            {
                _mm_store_ps (re + 4 * l, r[l]);
                _mm_store_ps (im + 4 * l, i[l]);
            }
        }
    }

    if (useWide)
        laterStagesAddWide (d, n, tw, stageStart.data(), target);
    else
        laterStagesAdd<Lanes4> (d, n, tw, stageStart.data(), target);
}
} // namespace spectral
