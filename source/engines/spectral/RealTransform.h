// RealTransform: the spectral frame's real transforms of N points (a power of two), one
// channel at a time, single precision. forward gives the bins 0 .. N/2 of a real frame
// (unscaled, natural order: X[k] = sum x[n] e^(-2 pi i k n / N)); inverseTimesSize takes bins
// 0 .. N/2 of a Hermitian spectrum back to N times its inverse transform (the caller folds the
// exact 1/N, a power of two, into its window). Each runs FFTW's complex transform of N/2
// points on the frame's even and odd samples taken as one complex sequence, with one pass
// that splits (or joins) the two halves' spectra: some three times faster than FFTW's own
// real transforms under its estimating planner. A channel's result depends on that channel
// alone, so a silent channel's bins and samples are exact zeros.
// Plans are made in prepare (the host's preparation call, on any thread: planning is
// serialised process-wide) with FFTW's estimating planner, so the same build on the same
// machine always runs the same plan and gives the same bits. forward and inverseTimesSize run
// on the audio thread and never allocate, lock or call the system.
#pragma once

#include "AlignedBuffer.h"
#include "BinKernels.h"
#include "Complex.h"

struct fftwf_plan_s; // FFTW's plan, declared at global scope as FFTW declares it

namespace tarnwick
{
namespace spectral
{
class RealTransform
{
public:
    RealTransform() = default;
    ~RealTransform();
    RealTransform (const RealTransform&) = delete;
    RealTransform& operator= (const RealTransform&) = delete;

    /** Plans both directions for `size` points (a power of two, at least 4) and sizes the
        workspace; replaces the plans of an earlier prepare. */
    void prepare (int size);

    /** bins[0 .. N/2] = the transform of input[0 .. N-1]; input is left unchanged. Both must be
        64-byte aligned (AlignedBuffer) and must not overlap. */
    void forward (const float* input, Complex* bins) noexcept;

    /** frame[0 .. N-1] = N times the inverse transform of the Hermitian spectrum given by
        bins[0 .. N/2] and their conjugate mirror image (the imaginary parts of bins 0 and N/2
        taken as zero); bins is left unchanged. Both must be 64-byte aligned and must not
        overlap. */
    void inverseTimesSize (const Complex* bins, float* frame) noexcept;

    /** Points of the prepared transform (0 before prepare). */
    int getSize() const noexcept { return size; }

    /** The split and join passes' twiddle tables for m = N/2: for k = 0 .. m, the pair
        (wr, -wr) into straight and (wi, wi) into crossed, W^k = wr + i wi = e^(-2 pi i k / N)
        in single precision; 2 (m + 1) floats each. */
    static void fillTurns (int m, float* straight, float* crossed) noexcept;

private:
    void release() noexcept;

    int size = 0;
    const binmath::Kernels* kernels = nullptr; // the split and join passes for this processor
    AlignedBuffer<Complex> halfSpectrum;       // N/2 points: the complex transform's side
    AlignedBuffer<float> straightTurns;        // (wr, -wr) of W^k = e^(-2 pi i k / N), k = 0 .. N/2
    AlignedBuffer<float> crossedTurns;         // (wi, wi)
    fftwf_plan_s* forwardPlan = nullptr;       // complex, N/2 points
    fftwf_plan_s* inversePlan = nullptr;
};
} // namespace spectral
} // namespace tarnwick
