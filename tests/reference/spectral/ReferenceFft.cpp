/*
 * Computes a discrete Fourier transform in place, forward or inverse, from tables made beforehand.
 * The prepare step must come first, as it sets the size and fills the bit-reversal and twiddle
 * tables that perform only reads. A transform first reorders the points, then merges ever longer
 * spans until one covers them all, and the inverse finally divides by the size.
 */
#include "ReferenceFft.h"
#include "engines/MathConstants.h"

#include <cmath>
#include <utility>

using namespace tarnwick;

namespace reference
{
void ReferenceFft::prepare (int newSize)
{
    size = newSize;

    int bits = 0;
    for (int n = size; n > 1; n >>= 1)
        ++bits;

    bitReverse.assign (static_cast<size_t> (size), 0);
    for (int j = 0; j < size; ++j)
    {
        int source = j;
        int reversed = 0;

        // Moves the lowest bit of source to the end of reversed each time: for size 8, 3 (011)
        // becomes 6 (110).
        for (int b = 0; b < bits; ++b)
        {
            reversed = (reversed << 1) | (source & 1);
            source >>= 1;
        }

        bitReverse[static_cast<size_t> (j)] = reversed;
    }

    // The angle is rounded to float first, then the single-precision cosine and sine are taken,
    // so every transform of this size sees the same table on every platform build.
    twiddles.assign (static_cast<size_t> (size / 2), Complex {});
    for (int m = 0; m < size / 2; ++m)
    {
        const auto angle = static_cast<float> (twiddleAngle (m, size));
        twiddles[static_cast<size_t> (m)] = { std::cos (angle), std::sin (angle) };
    }
}

void ReferenceFft::perform (Complex* data, bool inverse) const noexcept
{
    const int n = size;

    for (int i = 0; i < n; ++i)
    {
        const int r = bitReverse[static_cast<size_t> (i)];
        // Each pair is met twice, at i and at r; swapping only at the smaller index keeps the
        // second visit from undoing the first.
        if (i < r)
            std::swap (data[i], data[r]);
    }

    for (int span = 2; span <= n; span *= 2)
    {
        const int half = span / 2;
        // One table serves all spans: with 8 points, span 4 uses entries 0 and 2, span 8 uses 0 to
        // 3.
        const int stride = n / span;

        for (int g = 0; g < n; g += span)
        {
            for (int j = 0; j < half; ++j)
            {
                const auto& tw = twiddles[static_cast<size_t> (j * stride)];
                const float wr = tw.re;
                // The inverse needs the conjugate twiddle, so the sign flips here instead of in a
                // second table.
                const float wi = inverse ? -tw.im : tw.im;

                // Both inputs are copied before either result is written, because the results go
                // to the same two places.
                const Complex u = data[g + j];
                const Complex x = data[g + j + half];
                const Complex t { wr * x.re - wi * x.im, wr * x.im + wi * x.re };

                data[g + j] = { u.re + t.re, u.im + t.im };
                data[g + j + half] = { u.re - t.re, u.im - t.im };
            }
        }
    }

    if (inverse)
    {
        const auto scale = static_cast<float> (n);
        for (int i = 0; i < n; ++i)
            data[i] = { data[i].re / scale, data[i].im / scale };
    }
}
} // namespace reference
