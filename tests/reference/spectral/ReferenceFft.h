// ReferenceFft: iterative in-place radix-2 decimation-in-time transform of complex
// single-precision points in natural order, with its bit-reversal and twiddle tables: the
// plain transform that the spectral engine's library transforms are compared with. Test code
// only; perform never allocates.
#pragma once

#include "engines/spectral/Complex.h"

#include <cstdint>
#include <vector>

namespace reference
{
using tarnwick::spectral::Complex;

class ReferenceFft
{
public:
    /** Builds the bit-reversal and twiddle tables for a power-of-two size (at least 2). */
    void prepare (int size);

    /** Transforms `size` points in place. Forward: X[k] = sum x[n] e^(-2 pi i k n / N), unscaled.
        Inverse: x[n] = (1/N) sum X[k] e^(+2 pi i k n / N). */
    void perform (Complex* data, bool inverse) const noexcept;

    /** Number of points of the prepared transform (0 before prepare). */
    int getSize() const noexcept { return size; }

    /** Twiddle W[m] = (cos t, sin t), t = -2 pi m / N, for m = 0 .. N/2 - 1. */
    const Complex* getTwiddles() const noexcept { return twiddles.data(); }

    /** Bit-reversed index of every position, over log2 (N) bits. */
    const int32_t* getBitReverse() const noexcept { return bitReverse.data(); }

private:
    int size = 0;
    std::vector<int32_t> bitReverse;
    std::vector<Complex> twiddles;
};
} // namespace reference
