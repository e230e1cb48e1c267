#include "RealFft.h"

#include <cmath>

namespace spectral
{
void RealFft::prepare (int newSize)
{
    size = newSize;
    half.prepare (size / 2);

    splitTwiddles.assign (static_cast<size_t> (size / 2), Complex {});
    for (int k = 0; k < size / 2; ++k)
    {
        const auto angle = static_cast<float> (-2.0 * 3.141592653589793 * k / size);
        splitTwiddles[static_cast<size_t> (k)] = { std::cos (angle), std::sin (angle) };
    }
}

void RealFft::forward (const float* input, Complex* bins) const noexcept
{
    const int m = size / 2;

    // Even samples in the real parts, odd samples in the imaginary parts.
    for (int n = 0; n < m; ++n)
        bins[n] = { input[2 * n], input[2 * n + 1] };

    half.perform (bins, false);

    // Z = E + iO, with E and O the spectra of the even and odd samples; X[k] = E[k] + W^k O[k]
    // and X[m - k] = conj (E[k] - W^k O[k]).
    const Complex z0 = bins[0];
    bins[0] = { z0.re + z0.im, 0.0f };
    bins[m] = { z0.re - z0.im, 0.0f };

    for (int k = 1; k <= m / 2; ++k)
    {
        const Complex a = bins[k];
        const Complex b = bins[m - k];

        const float eRe = 0.5f * (a.re + b.re);
        const float eIm = 0.5f * (a.im - b.im);
        const float oRe = 0.5f * (a.im + b.im);
        const float oIm = -0.5f * (a.re - b.re);

        const auto& w = splitTwiddles[static_cast<size_t> (k)];
        const float tRe = w.re * oRe - w.im * oIm;
        const float tIm = w.re * oIm + w.im * oRe;

        bins[k] = { eRe + tRe, eIm + tIm };
        bins[m - k] = { eRe - tRe, tIm - eIm };
    }
}

void RealFft::inverse (Complex* bins, float* output) const noexcept
{
    const int m = size / 2;

    // Rebuild Z = E + iO from the Hermitian half: E = (X[k] + conj X[m-k]) / 2,
    // O = (X[k] - conj X[m-k]) conj (W^k) / 2, and Z[m - k] = conj (E - iO).
    const float x0 = bins[0].re;
    const float xm = bins[m].re;
    bins[0] = { 0.5f * (x0 + xm), 0.5f * (x0 - xm) };

    for (int k = 1; k <= m / 2; ++k)
    {
        const auto z = InverseSplit::of (bins[k], bins[m - k], splitTwiddles[static_cast<size_t> (k)]);
        bins[k] = z.low;
        bins[m - k] = z.high;
    }

    half.perform (bins, true);

    for (int n = 0; n < m; ++n)
    {
        output[2 * n] = bins[n].re;
        output[2 * n + 1] = bins[n].im;
    }
}
} // namespace spectral
