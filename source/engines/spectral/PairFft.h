// PairFft: the forward transform of the two channels' real frames at once, with the same
// radix-2 butterflies in the same order and precision as Fft, so each channel's spectrum
// equals Fft's bit for bit. The points are kept as separate real and imaginary arrays, so
// four (SSE2) or, when the processor has AVX, eight butterflies of one channel run in one
// instruction without shuffles, both channels share every twiddle load, and two stages are
// done per pass over memory. Tables are built in prepare; forward runs on the audio thread
// and never allocates. Owned by SpectralFrame.
#pragma once

#include "Complex.h"

#include <cstdint>
#include <vector>

namespace spectral
{
class PairFft
{
public:
    /** Builds the tables and workspace for a power-of-two size of at least 32 points; with a
        window of `size` values, also its table for forwardWindowed. */
    void prepare (int size, const float* window = nullptr);

    /** Bins 0 .. N/2 of the spectra of two real frames of N points (frames[c] to bins[c],
        c = 0, 1), each as Fft's forward transform of the frame with zero imaginary parts. */
    void forward (const float* const frames[2], Complex* const bins[2]) noexcept;

    /** forward of the frames rings[c][(start + i) mod N] * window[i], i < N, read straight from
        two rings of N samples (the window given to prepare): the same products and spectra
        as windowing first. Does nothing and returns false unless prepared with a window and
        `start` is a multiple of N / 16 (the frames of the engine start on a hop). */
    bool forwardWindowed (const float* const rings[2], int start, Complex* const bins[2]) noexcept;

    /** Number of points of the prepared transform (0 before prepare). */
    int getSize() const noexcept { return size; }

    /** Test hook: false keeps to the SSE2 stages where AVX is available; true (the default
        after prepare) takes AVX where the processor has it. */
    void allowWide (bool allow) noexcept { useWide = allow && __builtin_cpu_supports ("avx"); }

private:
    template <typename Gather>
    void transform (Complex* const bins[2], Gather&& gather) noexcept;

    int size = 0;
    std::vector<int32_t> bitReverse;
    // Per stage from span 4 up, the real parts of its twiddles W[j N / span], j < span / 2,
    // then their imaginary parts; stageStart[log2 (span)] is where a stage's entries begin.
    std::vector<float> twiddles;
    std::vector<int> stageStart;
    std::vector<float> permutedWindow; // the window in the first pass's order; empty without one
    std::vector<float> workspace;      // real and imaginary parts of both channels, 32-byte aligned
    int offset = 0;                    // floats from workspace.data() to the aligned start
    bool useWide = false;              // the processor has AVX
};
} // namespace spectral
