// RealTransform: the spectral frame's real-input transforms of N points (a power of two), on
// FFTW in single precision. forward takes N real points to bins 0 .. N/2 (unscaled, natural
// order: X[k] = sum x[n] e^(-2 pi i k n / N)); inverseTimesSize takes bins 0 .. N/2 of a
// Hermitian spectrum back to N real points, N times the inverse transform (the caller folds
// the exact 1/N, a power of two, into its window). Plans are made in prepare (the host's
// preparation call, on any thread: planning is serialised process-wide) with FFTW's
// estimating planner, so the same build on the same machine always runs the same plan and
// gives the same bits. forward and inverseTimesSize run on the audio thread on buffers of
// the 64-byte alignment of AlignedBuffer, and never allocate, lock or call the system.
#pragma once

#include "Complex.h"

struct fftwf_plan_s;

namespace spectral
{
class RealTransform
{
public:
    RealTransform() = default;
    ~RealTransform();
    RealTransform (const RealTransform&) = delete;
    RealTransform& operator= (const RealTransform&) = delete;

    /** Plans both directions for `size` points (a power of two, at least 2); replaces the
        plans of an earlier prepare. */
    void prepare (int size);

    /** bins[0 .. N/2] = the transform of input[0 .. N-1]; input is left unchanged. Both must
        be 64-byte aligned and must not overlap. */
    void forward (const float* input, Complex* bins) const noexcept;

    /** output[n] = sum over k of X[k] e^(+2 pi i k n / N), the spectrum X being bins[0 .. N/2]
        and their conjugate mirror image (the imaginary parts of bins 0 and N/2 are taken as
        zero); bins are overwritten. Both 64-byte aligned, not overlapping. */
    void inverseTimesSize (Complex* bins, float* output) const noexcept;

    /** Points of the prepared transform (0 before prepare). */
    int getSize() const noexcept { return size; }

private:
    void release() noexcept;

    int size = 0;
    fftwf_plan_s* forwardPlan = nullptr;
    fftwf_plan_s* inversePlan = nullptr;
};
} // namespace spectral
