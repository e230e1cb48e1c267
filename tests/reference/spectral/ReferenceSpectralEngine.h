// ReferenceSpectralEngine: the Modern engine written out step by step in plain scalar code:
// the radix-2 complex transform (ReferenceFft) for every channel, the correctly rounded
// single-precision arc tangent and the standard library's single-precision hypot, cosine and
// sine, the phases of both channels and every step of every frame, sums in bin order. It is
// slow on purpose and only lives in the test suite, where the product's SpectralEngine (on
// FFTW and vector math, with shortcuts at full speed) is compared with it. Test thread only.
#pragma once

#include "engines/DspHelpers.h"
#include "engines/StereoSample.h"
#include "engines/spectral/Complex.h"
#include "ReferenceFft.h"
#include "processor/LinearRamp.h"

#include <cstdint>
#include <vector>

namespace reference
{
class ReferenceSpectralEngine
{
public:
    /** Frame size from the sample rate, buffers, tables, then reset. */
    void prepare (double sampleRate);

    /** Full speed, empty rings, cleared phase history, dry path selected. */
    void reset() noexcept;

    /** Speed factor in [0, 1] (clamped; non-finite counts as 1). */
    void setSpeed (float speed) noexcept;

    /** One stereo sample in, one out, delayed by getFftSize() samples. */
    tarnwick::StereoSample processSample (float inL, float inR) noexcept;

    int getFftSize() const noexcept { return fftSize; }
    uint64_t getFramesDone() const noexcept { return framesDone; }

private:
    void processFrame (double averageSpeed) noexcept;
    void analyse (int channel) noexcept;
    void resynthesise (int channel) noexcept;

    double sampleRate = 48000.0;
    int fftSize = 1024;
    int hopSize = 256;
    int numBins = 513;
    uint64_t inputMask = 1023;
    uint64_t outputMask = 4095;

    std::vector<float> inputRing[2];
    std::vector<float> outputRing[2];
    std::vector<tarnwick::spectral::Complex> analysisSpectrum[2];
    std::vector<tarnwick::spectral::Complex> synthesisSpectrum[2];
    std::vector<float> window;
    ReferenceFft fft;
    uint64_t writePosition = 0;
    uint64_t framesDone = 0;

    int rampLength = 240;
    float speedSetting = 1.0f;
    tarnwick::LinearRamp speedRamp, wetRamp, motionGain;
    double speedSum = 0.0;
    int32_t samplesSinceFrame = 0;
    double dcCoeff = 0.0;
    double dcInput[2] = {};
    double dcOutput[2] = {};

    std::vector<double> phase[2];
    std::vector<double> previousPhase[2];
    std::vector<float> magnitude, previousMagnitude;
    std::vector<double> binFrequency, phaseOffset;
    std::vector<int32_t> peakBins, regionPeak;
};
} // namespace reference
