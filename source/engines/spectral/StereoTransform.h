// StereoTransform: the spectral frame's real transforms of N points (a power of two) for both
// channels, on FFTW in single precision. forward is a real-input transform per channel, giving
// its bins 0 .. N/2 (unscaled, natural order: X[k] = sum x[n] e^(-2 pi i k n / N)), each with
// its own rounding: a silent channel's bins are exact zeros, as the frame's decisions expect.
// inverseTimesSize takes both channels' Hermitian spectra (bins 0 .. N/2) back to N times the
// inverse transforms (the caller folds the exact 1/N, a power of two, into its window) through
// one complex transform of L + iR, whose real and imaginary parts are the two channels: half
// the cost of two real inverses, with rounding errors the size of the louder channel's (no
// decision depends on the resynthesised frame).
// Plans are made in prepare (the host's preparation call, on any thread: planning is
// serialised process-wide) with FFTW's estimating planner, so the same build on the same
// machine always runs the same plan and gives the same bits. forward and inverseTimesSize run
// on the audio thread and never allocate, lock or call the system.
#pragma once

#include "AlignedBuffer.h"
#include "Complex.h"

struct fftwf_plan_s;

namespace spectral
{
class StereoTransform
{
public:
    StereoTransform() = default;
    ~StereoTransform();
    StereoTransform (const StereoTransform&) = delete;
    StereoTransform& operator= (const StereoTransform&) = delete;

    /** Plans both directions for `size` points (a power of two, at least 2) and sizes the
        workspace; replaces the plans of an earlier prepare. */
    void prepare (int size);

    /** bins[0 .. N/2] = the transform of input[0 .. N-1], one channel; input is left unchanged.
        Both must be 64-byte aligned (AlignedBuffer) and must not overlap. */
    void forward (const float* input, Complex* bins) const noexcept;

    /** frame() = N times the inverse transforms of the two channels' spectra, each given by
        bins 0 .. N/2 and their conjugate mirror image (the imaginary parts of bins 0 and N/2
        taken as zero): left samples in the real parts, right ones in the imaginary parts. */
    void inverseTimesSize (const Complex* left, const Complex* right) noexcept;

    /** The inverse transforms' frame: N points, left samples in the real parts and right
        samples in the imaginary parts. */
    const Complex* frame() const noexcept { return frameBuffer.data(); }

    /** Points of the prepared transform (0 before prepare). */
    int getSize() const noexcept { return size; }

private:
    void release() noexcept;

    int size = 0;
    AlignedBuffer<Complex> frameBuffer;
    AlignedBuffer<Complex> spectrum;
    fftwf_plan_s* forwardPlan = nullptr; // real input, one channel
    fftwf_plan_s* inversePlan = nullptr;
};
} // namespace spectral
