// FastFft: the same radix-2 decimation-in-time transform as Fft, with the same butterflies in
// the same order and precision, organised for speed: the bit reversal as a list of swaps,
// contiguous per-stage twiddles and two butterflies at a time in SSE2 (four in AVX from span 8 up,
// when the processor has it). Its results equal
// Fft's bit for bit. Tables are built in prepare; perform runs on the audio thread and never
// allocates. Owned by RealFft.
#pragma once

#include "Complex.h"

#include <cstdint>
#include <vector>

namespace spectral
{
class FastFft
{
public:
    /** Builds the tables for a power-of-two size (at least 2). */
    void prepare (int size);

    /** Transforms `size` points in place with Fft's conventions (inverse scaled by 1/N). */
    void perform (Complex* data, bool inverse) const noexcept;

    /** Number of points of the prepared transform (0 before prepare). */
    int getSize() const noexcept { return size; }

private:
    int size = 0;
    std::vector<int32_t> swaps; // pairs (i, bitReverse[i]) with i < bitReverse[i]
    Complex firstTwiddle;       // the only twiddle of the span-2 stage
    // For each stage from span 4 up, for each pair of butterflies j, j+1: the real parts and
    // the imaginary parts of their twiddles, each duplicated over re and im lanes.
    std::vector<float> stageTwiddles;
    // The same twiddles from span 8 up, four butterflies per group, for the AVX stages.
    std::vector<float> wideTwiddles;
    bool useWide = false; // the processor has AVX: stages from span 8 up run four butterflies at a time
};
} // namespace spectral
