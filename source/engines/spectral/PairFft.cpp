#include "PairFft.h"

#include "Fft.h"
#include "PairStages.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace spectral
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
using namespace pairstages;

/** The last stage (span n), keeping only bins 0 .. n/2, written interleaved into `bins`. */
template <typename V>
inline __attribute__ ((always_inline)) void lastStage (const Parts& d, int n, const float* w, Complex* const bins[2]) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (V) / sizeof (float));
    const int h = n / 2;
    for (int c = 0; c < 2; ++c)
    {
        // Bin n/2 is u - t of the first butterfly, as a scalar butterfly.
        {
            float ur = d.re[c][0], ui = d.im[c][0], xr = d.re[c][h], xi = d.im[c][h];
            butterfly (ur, ui, xr, xi, w[0], w[h]);
            bins[c][h] = { xr, xi };
        }
        auto* out = reinterpret_cast<float*> (bins[c]);
        for (int j = 0; j < h; j += lanes)
        {
            V ur = load<V> (d.re[c] + j), ui = load<V> (d.im[c] + j);
            V xr = load<V> (d.re[c] + h + j), xi = load<V> (d.im[c] + h + j);
            butterfly (ur, ui, xr, xi, load<V> (w + j), load<V> (w + h + j));
            if constexpr (lanes == 8)
            {
                // Interleaving as a plain lane permutation, which gcc and clang both compile.
                store (out + 2 * j, __builtin_shufflevector (ur, ui, 0, 8, 1, 9, 2, 10, 3, 11));
                store (out + 2 * j + 8, __builtin_shufflevector (ur, ui, 4, 12, 5, 13, 6, 14, 7, 15));
            }
            else
            {
                store (out + 2 * j, _mm_unpacklo_ps (ur, ui));
                store (out + 2 * j + 4, _mm_unpackhi_ps (ur, ui));
            }
        }
    }
}

/** The middle spans, then the last stage. */
template <typename V>
inline __attribute__ ((always_inline)) void laterStages (const Parts& d, int n, const float* tw, const int* start,
                                                         Complex* const bins[2]) noexcept
{
    const int log = middleStages<V> (d, n, tw, start);
    lastStage<V> (d, n, tw + start[log], bins);
}

__attribute__ ((target ("avx"))) void laterStagesWide (const Parts& d, int n, const float* tw, const int* start,
                                                       Complex* const bins[2]) noexcept
{
    laterStages<Lanes8> (d, n, tw, start, bins);
}
} // namespace

#pragma GCC diagnostic pop

void PairFft::prepare (int newSize, const float* window)
{
    size = newSize;

    // The reference's own tables, rearranged per stage.
    Fft reference;
    reference.prepare (size);
    bitReverse.assign (reference.getBitReverse(), reference.getBitReverse() + size);
    const Complex* w = reference.getTwiddles();

    twiddles.clear();
    stageStart.assign (32, 0);
    int log = 1;
    for (int span = 2; span <= size; span *= 2, ++log)
    {
        stageStart[static_cast<size_t> (log)] = static_cast<int> (twiddles.size());
        const int stride = size / span;
        for (int j = 0; j < span / 2; ++j)
            twiddles.push_back (w[j * stride].re);
        for (int j = 0; j < span / 2; ++j)
            twiddles.push_back (w[j * stride].im);
    }

    workspace.assign (static_cast<size_t> (4 * size + 8), 0.0f); // slack for the alignment
    const auto address = reinterpret_cast<std::uintptr_t> (workspace.data());
    offset = static_cast<int> (((32 - address % 32) % 32) / sizeof (float));
    useWide = __builtin_cpu_supports ("avx");

    // The window in the transposed order of the first pass: row e, lane l of block q is the
    // window value of frame point br[q + 4l + e]; 16-byte aligned by the allocator.
    permutedWindow.clear();
    if (window != nullptr)
    {
        permutedWindow.resize (static_cast<size_t> (size));
        for (int q = 0; q < size; q += 16)
            for (int e = 0; e < 4; ++e)
                for (int l = 0; l < 4; ++l)
                    permutedWindow[static_cast<size_t> (q + 4 * e + l)] = window[bitReverse[static_cast<size_t> (q + 4 * l + e)]];
    }
}

void PairFft::forward (const float* const frames[2], Complex* const bins[2]) noexcept
{
    const int32_t* br = bitReverse.data();
    transform (bins, [br, frames] (int c, int q, Lanes4 (&r)[4]) {
        const float* x = frames[c];
        const int32_t* b = br + q;
        for (int e = 0; e < 4; ++e)
            r[e] = _mm_setr_ps (x[b[e]], x[b[4 + e]], x[b[8 + e]], x[b[12 + e]]);
    });
}

bool PairFft::forwardWindowed (const float* const rings[2], int start, Complex* const bins[2]) noexcept
{
    const int n = size;
    if (permutedWindow.empty() || start < 0 || start >= n || start % (n / 16) != 0)
        return false;

    // Point 16q + j of the bit-reversed order is frame point br[q] + br[j], br[q] < n / 16 and
    // br[j] a multiple of n / 16; the frame starts at ring position `start`, a multiple of
    // n / 16 too, so ring position br[q] + ((br[j] + start) mod n) never needs masking.
    int32_t ringOffset[16];
    for (int j = 0; j < 16; ++j)
        ringOffset[j] = (bitReverse[static_cast<size_t> (j)] + start) & (n - 1);

    const int32_t* br = bitReverse.data();
    const float* w = permutedWindow.data();
    transform (bins, [br, rings, w, &ringOffset] (int c, int q, Lanes4 (&r)[4]) {
        const float* x = rings[c] + br[q];
        const int32_t* o = ringOffset;
        // The ring sample times the window, as the separate windowing pass multiplies them.
        for (int e = 0; e < 4; ++e)
            r[e] = _mm_mul_ps (_mm_setr_ps (x[o[e]], x[o[4 + e]], x[o[8 + e]], x[o[12 + e]]), _mm_load_ps (w + q + 4 * e));
    });
    return true;
}

template <typename Gather>
void PairFft::transform (Complex* const bins[2], Gather&& gather) noexcept
{
    const int n = size;
    Parts d {};
    for (int c = 0; c < 2; ++c)
    {
        d.re[c] = workspace.data() + offset + 2 * c * n;
        d.im[c] = d.re[c] + n;
    }

    // Bit reversal and spans 2 and 4 in one pass, on blocks of 16 points held transposed: lane l
    // of row e is point 16q + 4l + e, so every butterfly of both stages is one lane-wise
    // operation with one twiddle. The imaginary parts start as zeros, as in the reference.
    const float* tw = twiddles.data();
    const Lanes4 w2r = _mm_set1_ps (tw[stageStart[1]]), w2i = _mm_set1_ps (tw[stageStart[1] + 1]);
    const Lanes4 w40r = _mm_set1_ps (tw[stageStart[2]]), w40i = _mm_set1_ps (tw[stageStart[2] + 2]);
    const Lanes4 w41r = _mm_set1_ps (tw[stageStart[2] + 1]), w41i = _mm_set1_ps (tw[stageStart[2] + 3]);
    for (int c = 0; c < 2; ++c)
    {
        for (int q = 0; q < n; q += 16)
        {
            Lanes4 r[4], i[4];
            gather (c, q, r);
            for (int e = 0; e < 4; ++e)
                i[e] = _mm_setzero_ps();
            butterfly (r[0], i[0], r[1], i[1], w2r, w2i);
            butterfly (r[2], i[2], r[3], i[3], w2r, w2i);
            butterfly (r[0], i[0], r[2], i[2], w40r, w40i);
            butterfly (r[1], i[1], r[3], i[3], w41r, w41i);
            _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]);
            _MM_TRANSPOSE4_PS (i[0], i[1], i[2], i[3]);
            for (int l = 0; l < 4; ++l)
            {
                _mm_store_ps (d.re[c] + q + 4 * l, r[l]);
                _mm_store_ps (d.im[c] + q + 4 * l, i[l]);
            }
        }
    }

    if (useWide)
        laterStagesWide (d, n, tw, stageStart.data(), bins);
    else
        laterStages<Lanes4> (d, n, tw, stageStart.data(), bins);
}
} // namespace spectral
