// SpectralFrame: the short-time Fourier machinery of the Modern engine. It fixes the frame
// size from the sample rate (at least 20 ms, which is also the plug-in's latency), keeps the
// per-channel input rings and overlap-add accumulators, schedules a frame every quarter
// frame, and analyses and resynthesises both channels with a periodic Hann window, through
// FFTW's transforms (RealTransform). Owned by SpectralEngine; prepare runs in the host's
// preparation call, everything else on the audio thread without allocating.
#pragma once

#include "AlignedBuffer.h"
#include "BinKernels.h"
#include "Complex.h"
#include "RealTransform.h"
#include "engines/StereoSample.h"

#include <cstddef>
#include <cstdint>

namespace tarnwick
{
namespace spectral
{
class SpectralFrame
{
public:
    /** Single-precision value nearest to 2/3: Hann analysis and synthesis at four-fold overlap
        sum to 1.5 at every sample. */
    static constexpr float overlapGain = 0.6666667f;

    /** Largest frame the size rule may reach (a rate above 800 MHz). */
    static constexpr int maxFftSize = 1 << 24;

    /** Frame size for a sample rate: the smallest power of two from 1024 up that spans 20 ms. */
    static int fftSizeFor (double sampleRate) noexcept;

    /** Sets the geometry, sizes and zeroes the buffers, builds the window and plans the
        transforms. */
    void prepare (double sampleRate);

    /** Empties both rings and restarts the sample count. */
    void clear() noexcept;

    /** Stores one stereo input sample; returns the input of exactly fftSize samples earlier
        (zero during the first fftSize samples after clear). */
    StereoSample inputStep (float left, float right) noexcept
    {
        // The rings hold two frames, so the frame before the last can still be analysed.
        const auto i = static_cast<size_t> (writePosition & inputMask);
        const auto d = static_cast<size_t> ((writePosition - static_cast<uint64_t> (fftSize)) & inputMask);
        const StereoSample delayed { inputRing[0][d], inputRing[1][d] };
        inputRing[0][i] = left;
        inputRing[1][i] = right;
        return delayed;
    }

    /** Takes and clears the accumulated output of both channels at the current position. */
    StereoSample outputStep() noexcept
    {
        const auto o = static_cast<size_t> (writePosition & outputMask);
        const StereoSample taken { outputRing[0][o], outputRing[1][o] };
        outputRing[0][o] = 0.0f;
        outputRing[1][o] = 0.0f;
        return taken;
    }

    /** Advances the sample count; true when a frame is due in this call. */
    bool scheduleStep() noexcept
    {
        // The hop is a power of two: a multiple of it has no bits under the hop mask.
        ++writePosition;
        return writePosition >= static_cast<uint64_t> (fftSize) && ((writePosition - static_cast<uint64_t> (fftSize)) & hopMask) == 0;
    }

    /** Samples from the current position to the end of its hop: a run that long or shorter
        stays inside one hop, so its ring slots are contiguous (the rings hold whole hops) and
        no frame falls due before its last sample. */
    int samplesLeftInHop() const noexcept { return hopSize - static_cast<int> (writePosition & hopMask); }

    /** A run's ring slots, from the current position on, for a run within one hop: the
        inputs of fftSize samples earlier (the delayed dry samples), where the run's inputs
        go, and its accumulated outputs. The dry slots and the input slots never overlap. */
    const float* delayedRun (int channel) const noexcept
    {
        return inputRing[channel].data() + ((writePosition - static_cast<uint64_t> (fftSize)) & inputMask);
    }
    float* inputRun (int channel) noexcept { return inputRing[channel].data() + (writePosition & inputMask); }
    float* outputRun (int channel) noexcept { return outputRing[channel].data() + (writePosition & outputMask); }

    /** Advances the sample count by a run within one hop, as that many scheduleStep calls;
        true when a frame is due after its last sample. */
    bool advanceRun (int count) noexcept
    {
        writePosition += static_cast<uint64_t> (count);
        return writePosition >= static_cast<uint64_t> (fftSize) && ((writePosition - static_cast<uint64_t> (fftSize)) & hopMask) == 0;
    }

    /** Windows the last fftSize inputs of both channels and transforms them: bins 0 .. numBins-1
        of getAnalysis (channel) hold the spectrum afterwards. */
    void analyse() noexcept { analyseInto (0, analysisSpectrum[0].data(), analysisSpectrum[1].data()); }

    /** The same for the frame one hop earlier (the previous frame), into the given spectra of
        numBins bins each (left, right). Valid once a frame has run since clear. */
    void analysePrevious (Complex* left, Complex* right) noexcept { analyseInto (hopSize, left, right); }

    /** Inverse-transforms bins 0 .. numBins-1 of getSynthesis (channel) (bins 0 and numBins-1 are
        expected empty) and overlap-adds them, left then right. The spectra are used as
        workspace. */
    void resynthesise() noexcept;

    /** Resynthesises the last fftSize inputs as an unchanged spectrum would, without
        transforms: the windowed frame less its DC and Nyquist components, overlap-added like
        resynthesise. Returns false, and changes nothing, for a frame so loud that its spectrum
        could overflow (its bins' squares leave the float range); such frames go through the
        transforms, whose guards handle them. */
    bool resynthesiseUnchanged() noexcept;

    /** Replaces every infinite or NaN sample waiting in the overlap-add accumulators by 0, so
        that nothing of a frame whose bins overflowed (an absurd input) reaches the output path. */
    void clearNonFiniteOutput() noexcept;

    /** Spectrum of the last analysed frame of a channel (0 left, 1 right): bins 0 .. numBins-1. */
    Complex* getAnalysis (int channel) noexcept { return analysisSpectrum[channel].data(); }
    const Complex* getAnalysis (int channel) const noexcept { return analysisSpectrum[channel].data(); }

    /** Spectrum to resynthesise for a channel (0 left, 1 right); numBins entries. */
    Complex* getSynthesis (int channel) noexcept { return synthesisSpectrum[channel].data(); }

    /** Swaps a channel's analysis spectrum with another of numBins bins from makeSpectrum, so
        the engine can keep a frame's bins without copying them. */
    void swapAnalysis (int channel, AlignedBuffer<Complex>& other) noexcept { analysisSpectrum[channel].swap (other); }

    /** A zeroed spectrum of numBins bins with the alignment the transforms need. */
    AlignedBuffer<Complex> makeSpectrum() const { return AlignedBuffer<Complex> (static_cast<size_t> (numBins)); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getFftSize() const noexcept { return fftSize; }
    int getHopSize() const noexcept { return hopSize; }
    int getNumBins() const noexcept { return numBins; }
    /** Stereo samples taken since clear. */
    uint64_t getWritePosition() const noexcept { return writePosition; }
    const float* getWindow() const noexcept { return window.data(); }

private:
    void windowChannel (int channel, int samplesBack, float* out) const noexcept;
    void analyseInto (int samplesBack, Complex* left, Complex* right) noexcept;
    void overlapAdd (int channel, const float* frame, const float* gains, float even, float odd) noexcept;

    // Geometry of 48 kHz until prepared.
    double sampleRate = 48000.0;
    int fftSize = 1024;
    int hopSize = 256;
    int numBins = 513;
    uint64_t inputMask = 2047;
    uint64_t outputMask = 4095;
    uint64_t hopMask = 255;

    AlignedBuffer<float> inputRing[2];
    AlignedBuffer<float> outputRing[2];
    AlignedBuffer<Complex> analysisSpectrum[2];
    AlignedBuffer<Complex> synthesisSpectrum[2];
    AlignedBuffer<float> window;
    AlignedBuffer<float> synthesisWindow; // window / fftSize: the inverse transform's scale, exactly
    AlignedBuffer<float> frameScratch[2]; // each channel's windowed frame, and its resynthesised one

    RealTransform transform;
    const binmath::Kernels* kernels = nullptr; // windowing and overlap-add for this processor

    uint64_t writePosition = 0;
};
} // namespace spectral
} // namespace tarnwick
