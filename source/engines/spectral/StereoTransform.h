// StereoTransform: the spectral frame's real transforms of N points (a power of two) for both
// channels at once, on FFTW in single precision: the two real frames go in as the real and
// imaginary parts of one complex frame, whose one complex transform holds both channels'
// spectra (each channel's bin k is half the sum or difference of bins k and N - k and their
// conjugates), which costs half of two real transforms. forward gives each channel's bins
// 0 .. N/2 (unscaled, natural order: X[k] = sum x[n] e^(-2 pi i k n / N)); inverseTimesSize
// takes both channels' bins 0 .. N/2 of Hermitian spectra back to N times the inverse
// transform (the caller folds the exact 1/N, a power of two, into its window). Rounding
// errors are relative to the louder channel.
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

    /** The frame to transform or the transformed frame: N points, left samples in the real
        parts and right samples in the imaginary parts. */
    Complex* frame() noexcept { return frameBuffer.data(); }

    /** left[0 .. N/2] and right[0 .. N/2] = the transforms of the two channels of frame(). The
        frame is left unchanged. */
    void forward (Complex* left, Complex* right) noexcept;

    /** frame() = N times the inverse transforms of the two channels' spectra, each given by
        bins 0 .. N/2 and their conjugate mirror image (the imaginary parts of bins 0 and N/2
        taken as zero): left samples in the real parts, right ones in the imaginary parts. */
    void inverseTimesSize (const Complex* left, const Complex* right) noexcept;

    /** Points of the prepared transform (0 before prepare). */
    int getSize() const noexcept { return size; }

private:
    void release() noexcept;

    int size = 0;
    AlignedBuffer<Complex> frameBuffer;
    AlignedBuffer<Complex> spectrum;
    fftwf_plan_s* forwardPlan = nullptr;
    fftwf_plan_s* inversePlan = nullptr;
};
} // namespace spectral
