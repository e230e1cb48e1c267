// PairInverseFft: the resynthesis of both channels at once. Each channel's N real output
// points come from its Hermitian half spectrum through a split pass and one complex inverse
// transform of N/2 points, with the same operations in the same order and precision as
// RealFft's inverse, so each channel's frame equals RealFft's bit for bit. Both channels run
// through the stages together as separate real and imaginary arrays (four or, with AVX, eight
// butterflies per instruction, two stages per pass), and the last stage windows its points and
// adds them straight into the overlap-add accumulator. Tables are built in prepare; the
// transform runs on the audio thread and never allocates. Owned by SpectralFrame.
#pragma once

#include "Complex.h"

#include <cstdint>
#include <vector>

namespace spectral
{
class PairInverseFft
{
public:
    /** Builds the tables and workspace for N real points (a power of two, at least 64). */
    void prepare (int size);

    /** Where and how a channel's frame is added: accumulator[(start + i) AND mask] +=
        window[i] * point[i] * gain for i = 0 .. N-1. `start` must be a multiple of N/4 and the
        accumulator's length (mask + 1) a multiple of N/4 too. */
    struct OverlapAdd
    {
        float* accumulator[2];
        uint64_t start;
        uint64_t mask;
        const float* window;
        float gain;
    };

    /** Inverse-transforms bins 0 .. N/2 of each channel's Hermitian spectrum (the imaginary
        parts of bins 0 and N/2 are taken as zero; bins are only read) and overlap-adds the N
        real points. */
    void inverseAdd (const Complex* const bins[2], const OverlapAdd& target) noexcept;

    /** Number of real points (0 before prepare). */
    int getSize() const noexcept { return size; }

    /** Test hook: false keeps to the SSE2 stages where AVX is available; true (the default
        after prepare) takes AVX where the processor has it. */
    void allowWide (bool allow) noexcept { useWide = allow && __builtin_cpu_supports ("avx"); }

private:
    void split (const Complex* bins, float* re, float* im) const noexcept;

    int size = 0;
    std::vector<int32_t> bitReverse;     // of the N/2-point transform
    std::vector<Complex> splitTwiddles;  // W^k = e^(-2 pi i k / N), k = 0 .. N/2 - 1, as RealFft's
    std::vector<float> splitRe, splitIm; // the same, as separate parts
    // Per stage of the N/2-point transform, the real parts of its conjugated twiddles, then their
    // imaginary parts; stageStart[log2 (span)] is where a stage's entries begin.
    std::vector<float> twiddles;
    std::vector<int> stageStart;
    std::vector<float> workspace; // real and imaginary parts of both channels, 32-byte aligned
    int offset = 0;
    bool useWide = false;
};
} // namespace spectral
