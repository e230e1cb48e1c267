// SpectralFrame: the short-time Fourier machinery of the Modern engine. It fixes the frame
// size from the sample rate (at least 20 ms, which is also the plug-in's latency), keeps the
// per-channel input rings and overlap-add accumulators, schedules a frame every quarter
// frame, and analyses and resynthesises both channels with a periodic Hann window.
// Owned by SpectralEngine; prepare runs in the host's preparation call, everything else on
// the audio thread without allocating.
#pragma once

#include "Complex.h"
#include "Fft.h"
#include "PairFft.h"
#include "PairInverseFft.h"
#include "engines/StereoSample.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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

    /** Sets the geometry, sizes and zeroes the buffers and builds the tables. */
    void prepare (double sampleRate);

    /** Empties both rings and restarts the sample count. */
    void clear() noexcept;

    /** Stores one stereo input sample; returns the sample it replaces (the input of exactly
        fftSize samples earlier, zero during the first fftSize samples after clear). */
    StereoSample inputStep (float left, float right) noexcept
    {
        const auto i = static_cast<size_t> (writePosition & inputMask);
        const StereoSample replaced { inputRing[0][i], inputRing[1][i] };
        inputRing[0][i] = left;
        inputRing[1][i] = right;
        return replaced;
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

    /** Windows the last fftSize inputs of both channels and transforms them: bins 0 .. numBins-1
        of getAnalysis (channel) hold the spectrum afterwards. */
    void analyse() noexcept;

    /** Inverse-transforms bins 0 .. numBins-1 of getSynthesis (channel) (bins 0 and numBins-1 are
        expected empty) and overlap-adds them, left then right. The spectra are used as
        workspace. */
    void resynthesise() noexcept;

    /** Replaces every infinite or NaN sample waiting in the overlap-add accumulators by 0, so
        that nothing of a frame whose bins overflowed (an absurd input) reaches the output path. */
    void clearNonFiniteOutput() noexcept;

    /** Selects the plain radix-2 complex transform of every channel (true) instead of the paired
        real transforms (false, the default). Both keep the same conventions; the plain one is the
        reference the fast one is checked against. */
    void setReferenceTransform (bool useReference) noexcept { referenceTransform = useReference; }

    /** Spectrum of the last analysed frame of a channel (0 left, 1 right): bins 0 .. numBins-1. */
    Complex* getAnalysis (int channel) noexcept { return analysisSpectrum[channel].data(); }
    const Complex* getAnalysis (int channel) const noexcept { return analysisSpectrum[channel].data(); }

    /** Spectrum to resynthesise for a channel (0 left, 1 right); fftSize entries. */
    Complex* getSynthesis (int channel) noexcept { return synthesisSpectrum[channel].data(); }

    double getSampleRate() const noexcept { return sampleRate; }
    int getFftSize() const noexcept { return fftSize; }
    int getHopSize() const noexcept { return hopSize; }
    int getNumBins() const noexcept { return numBins; }
    /** Stereo samples taken since clear. */
    uint64_t getWritePosition() const noexcept { return writePosition; }
    const float* getWindow() const noexcept { return window.data(); }
    const Fft& getFft() const noexcept { return fft; }

private:
    void windowChannel (int channel) noexcept;
    void resynthesiseChannel (int channel) noexcept;

    // Geometry of 48 kHz until prepared.
    double sampleRate = 48000.0;
    int fftSize = 1024;
    int hopSize = 256;
    int numBins = 513;
    uint64_t inputMask = 1023;
    uint64_t outputMask = 4095;
    uint64_t hopMask = 255;

    std::vector<float> inputRing[2];
    std::vector<float> outputRing[2];
    std::vector<Complex> analysisSpectrum[2];
    std::vector<Complex> synthesisSpectrum[2];
    std::vector<float> window;
    std::vector<float> frameScratch; // resynthesised frame of one channel
    std::vector<float> windowed[2];  // windowed input frame of each channel

    Fft fft;
    PairFft pairFft;
    PairInverseFft pairInverseFft;
    bool referenceTransform = false;

    uint64_t writePosition = 0;
};
} // namespace spectral
