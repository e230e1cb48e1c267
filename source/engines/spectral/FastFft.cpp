/*
 * Runs a radix-2 transform in place from tables laid out in the order the loops read them. prepare
 * derives the swap list and both twiddle tables from the reference transform, and has to run
 * before perform. perform reorders the points, does span 2 in scalar code, then doubles the span
 * up to the full size, and divides by the size for an inverse. Spans from 8 up go to wideStages or
 * stay in the SSE2 loop according to useWide, which each prepare sets again.
 */
#include "FastFft.h"

#include "Fft.h"

#include <immintrin.h>

#include <utility>

namespace spectral
{
namespace
{
/** The stages from span 8 up, four butterflies at a time in AVX: the same products, sums and
    differences as the SSE2 loop, so the same bits. Chosen in prepare when the processor has
    AVX. */
__attribute__ ((target ("avx"))) void wideStages (float* points, int n, const float* tw, bool inverse) noexcept
{
    // _mm256_set_ps takes the highest lane first, so the -0.0f values land in the even lanes,
    // which hold real parts. XOR with -0.0f flips only the sign bit.
    const __m256 realLanesSign = _mm256_set_ps (0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    const __m256 conjugate = inverse ? _mm256_set1_ps (-0.0f) : _mm256_setzero_ps();

    for (int span = 8; span <= n; span *= 2)
    {
        const int half = span / 2;

        for (int g = 0; g < n; g += span)
        {
            // Each group of a stage uses the same twiddles, so the read pointer goes back to the
            // stage's start.
            const float* w = tw;
            for (int j = 0; j < half; j += 4, w += 16)
            {
                const __m256 wr = _mm256_loadu_ps (w);
                const __m256 wi = _mm256_xor_ps (_mm256_loadu_ps (w + 8), conjugate);

                float* up = points + 2 * (g + j);
                float* xp = points + 2 * (g + j + half);
                const __m256 u = _mm256_loadu_ps (up);
                const __m256 x = _mm256_loadu_ps (xp);
                // Exchanges re and im within each point, so that wi * swapped gives wi*xi in the
                // real lanes and wi*xr in the imaginary ones.
                const __m256 swapped = _mm256_permute_ps (x, _MM_SHUFFLE (2, 3, 0, 1));
                const __m256 t = _mm256_add_ps (_mm256_mul_ps (wr, x), _mm256_xor_ps (_mm256_mul_ps (wi, swapped), realLanesSign));

                _mm256_storeu_ps (up, _mm256_add_ps (u, t));
                _mm256_storeu_ps (xp, _mm256_sub_ps (u, t));
            }
        }

        // A stage holds half / 4 groups of 16 floats, which is 4 * half: 16 for span 8, 32 for
        // span 16.
        tw += 4 * half;
    }
}
} // namespace

void FastFft::prepare (int newSize)
{
    size = newSize;

    // The same tables as the reference, rearranged.
    Fft reference;
    reference.prepare (size);
    const int32_t* bitReverse = reference.getBitReverse();
    const Complex* twiddles = reference.getTwiddles();

    swaps.clear();
    for (int i = 0; i < size; ++i)
    {
        // Taking a pair only from its smaller index stops a second swap from undoing the first,
        // and skips points that stay in place. For size 8 the list is 1, 4, 3, 6.
        if (i < bitReverse[i])
        {
            swaps.push_back (i);
            swaps.push_back (bitReverse[i]);
        }
    }

    firstTwiddle = twiddles[0];

    stageTwiddles.clear();
    for (int span = 4; span <= size; span *= 2)
    {
        // A stage of a shorter span uses every stride-th entry of the full table: for size 16 and
        // span 4, entries 0 and 4.
        const int stride = size / span;
        for (int j = 0; j < span / 2; j += 2)
        {
            const Complex& w0 = twiddles[j * stride];
            const Complex& w1 = twiddles[(j + 1) * stride];
            stageTwiddles.insert (stageTwiddles.end(), { w0.re, w0.re, w1.re, w1.re, w0.im, w0.im, w1.im, w1.im });
        }
    }

    wideTwiddles.clear();
    for (int span = 8; span <= size; span *= 2)
    {
        const int stride = size / span;
        for (int j = 0; j < span / 2; j += 4)
        {
            // Eight real values come first, then eight imaginary ones, matching the loads at w and
            // w + 8 in wideStages.
            for (int part = 0; part < 2; ++part)
            {
                for (int b = 0; b < 4; ++b)
                {
                    const Complex& w = twiddles[(j + b) * stride];
                    const float v = part == 0 ? w.re : w.im;
                    wideTwiddles.insert (wideTwiddles.end(), { v, v });
                }
            }
        }
    }
    // The size test matters for size 2: with useWide set, perform would still run the span-4
    // stage, which touches four points.
    useWide = size >= 8 && __builtin_cpu_supports ("avx");
}

void FastFft::perform (Complex* data, bool inverse) const noexcept
{
    const int n = size;

    for (size_t p = 0; p < swaps.size(); p += 2)
        std::swap (data[swaps[p]], data[swaps[p + 1]]);

    // Span 2: one twiddle for every butterfly.
    {
        const float wr = firstTwiddle.re;
        const float wi = inverse ? -firstTwiddle.im : firstTwiddle.im;
        for (int g = 0; g < n; g += 2)
        {
            const Complex u = data[g];
            const Complex x = data[g + 1];
            const Complex t { wr * x.re - wi * x.im, wr * x.im + wi * x.re };
            data[g] = { u.re + t.re, u.im + t.im };
            data[g + 1] = { u.re - t.re, u.im - t.im };
        }
    }

    // t = w * x as (wr*xr - wi*xi, wr*xi + wi*xr): the product wi*x with re and im swapped,
    // its real lanes negated, added to wr*x. Negating the twiddle's imaginary part for the
    // inverse is exact, as in the reference.
    const __m128 realLanesSign = _mm_castsi128_ps (_mm_set_epi32 (0, static_cast<int> (0x80000000u), 0, static_cast<int> (0x80000000u)));
    const __m128 conjugate = inverse ? _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u))) : _mm_setzero_ps();
    auto* points = reinterpret_cast<float*> (data);
    const float* tw = stageTwiddles.data();

    // For size 16 with useWide set, this loop does span 4 only and wideStages does 8 and 16;
    // otherwise it does all three.
    const int lastNarrowSpan = useWide ? 4 : n;
    for (int span = 4; span <= lastNarrowSpan; span *= 2)
    {
        const int half = span / 2;

        for (int g = 0; g < n; g += span)
        {
            const float* w = tw;
            for (int j = 0; j < half; j += 2, w += 8)
            {
                const __m128 wr = _mm_loadu_ps (w);
                const __m128 wi = _mm_xor_ps (_mm_loadu_ps (w + 4), conjugate);

                float* up = points + 2 * (g + j);
                float* xp = points + 2 * (g + j + half);
                const __m128 u = _mm_loadu_ps (up);
                const __m128 x = _mm_loadu_ps (xp);
                const __m128 swapped = _mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 3, 0, 1));
                const __m128 t = _mm_add_ps (_mm_mul_ps (wr, x), _mm_xor_ps (_mm_mul_ps (wi, swapped), realLanesSign));

                _mm_storeu_ps (up, _mm_add_ps (u, t));
                _mm_storeu_ps (xp, _mm_sub_ps (u, t));
            }
        }

        tw += 4 * half;
    }

    if (useWide)
        wideStages (points, n, wideTwiddles.data(), inverse);

    if (inverse)
    {
        const __m128 scale = _mm_set1_ps (static_cast<float> (n));
        // Each step covers two points, so the smallest size, 2, takes exactly one.
        for (int i = 0; i < 2 * n; i += 4)
            _mm_storeu_ps (points + i, _mm_div_ps (_mm_loadu_ps (points + i), scale));
    }
}
} // namespace spectral
