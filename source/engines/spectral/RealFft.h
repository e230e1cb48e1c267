// RealFft: transform of N real single-precision points through one complex transform of N/2
// points and a split pass, with the conventions of Fft (forward unscaled, inverse scaled by
// 1/N, natural order). It roughly halves the cost of a frame's transforms and keeps the two
// audio channels independent. Tables are built in prepare; forward and inverse run on the
// audio thread and never allocate. Owned by SpectralFrame.
#pragma once

#include "FastFft.h"

#include <vector>

namespace spectral
{
/** The inverse split of bins k and m - k (m = N/2) with the twiddle W^k: Z[k] = E + iO and
    Z[m - k] = conj (E - iO), with E = (X[k] + conj X[m-k]) / 2 and
    O = (X[k] - conj X[m-k]) conj (W^k) / 2, in this order of single-precision operations. */
struct InverseSplit
{
    Complex low, high; // Z[k], Z[m - k]

    static InverseSplit of (Complex a, Complex b, Complex w) noexcept
    {
        const float eRe = 0.5f * (a.re + b.re);
        const float eIm = 0.5f * (a.im - b.im);
        const float dRe = 0.5f * (a.re - b.re);
        const float dIm = 0.5f * (a.im + b.im);
        const float oRe = dRe * w.re + dIm * w.im;
        const float oIm = dIm * w.re - dRe * w.im;
        return { { eRe - oIm, eIm + oRe }, { eRe + oIm, oRe - eIm } };
    }
};

class RealFft
{
public:
    /** Prepares for N real points (a power of two, at least 4). */
    void prepare (int size);

    /** Spectrum bins 0 .. N/2 of N real input points. `bins` needs N/2 + 1 entries. */
    void forward (const float* input, Complex* bins) const noexcept;

    /** N real output points from bins 0 .. N/2 of a Hermitian spectrum (the mirror half is
        implied). The imaginary parts of bins 0 and N/2 are taken as zero. `bins` is used as
        workspace and left undefined. */
    void inverse (Complex* bins, float* output) const noexcept;

    /** Number of real points (0 before prepare). */
    int getSize() const noexcept { return size; }

private:
    int size = 0;
    FastFft half;
    std::vector<Complex> splitTwiddles; // W^k = e^(-2 pi i k / N), k = 0 .. N/2 - 1
};
} // namespace spectral
