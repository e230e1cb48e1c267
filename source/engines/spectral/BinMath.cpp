/*
 * Multiplies the bins of two channels by the same complex factor c + i s and adds the products to
 * what the outputs already hold, in vector blocks followed by rotateAddPair for the remainder.
 */
#include "BinMath.h"

#include <xsimd/xsimd.hpp>

#include <complex>

namespace spectral::binmath
{
namespace
{
using Floats = xsimd::batch<float>;
using Bins = xsimd::batch<std::complex<float>>;
constexpr int lanes = static_cast<int> (Floats::size);

// The cast relies on Complex holding re then im, the layout of std::complex<float>.
Bins loadBins (const Complex* p) noexcept { return Bins::load_unaligned (reinterpret_cast<const std::complex<float>*> (p)); }
void storeBins (Complex* p, const Bins& b) noexcept { b.store_unaligned (reinterpret_cast<std::complex<float>*> (p)); }
} // namespace

void rotateAddPairLong (const Complex* inL, const Complex* inR, Complex* outL, Complex* outR, float c, float s, int count) noexcept
{
    const Floats cc (c), ss (s);
    auto rotated = [&] (const Bins& x, const Bins& into) {
        return Bins (into.real() + (cc * x.real() - ss * x.imag()), into.imag() + (cc * x.imag() + ss * x.real()));
    };

    int k = 0;
    // With 4 lanes and a count of 10, blocks start at 0 and 4, leaving k = 8 and two bins for the
    // tail.
    for (; k + lanes <= count; k += lanes)
    {
        storeBins (outL + k, rotated (loadBins (inL + k), loadBins (outL + k)));
        storeBins (outR + k, rotated (loadBins (inR + k), loadBins (outR + k)));
    }
    rotateAddPair (inL + k, inR + k, outL + k, outR + k, c, s, count - k);
}
} // namespace spectral::binmath
