// SpectralEngine: the Modern mode. Lowers the pitch of the stereo input by the speed factor
// while every event keeps its place in time: each frame is analysed, its bins are grouped
// around the peaks of the summed magnitude, and each region is moved down the spectrum and
// phase-locked to its peak. At a speed of exactly 1 the input passes through, delayed by one
// frame (the plug-in's latency). Owned by TapeEngine; prepare runs in the host's preparation
// call, everything else on the audio thread, without allocating, locking or throwing.
#pragma once

#include "AlignedBuffer.h"
#include "BinKernels.h"
#include "RegionShift.h"
#include "SpectralFrame.h"
#include "engines/DspHelpers.h"
#include "engines/StereoSample.h"
#include "processor/LinearRamp.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarnwick
{
class SpectralEngine
{
public:
    /** Sets the frame size from the sample rate (positive, Hz), sizes every buffer and resets. */
    void prepare (double sampleRate);

    /** Back to full speed with empty rings, cleared phase history and the dry path selected. */
    void reset() noexcept;

    /** Back to full speed with the dry path selected and the phase offsets cleared, while the
        rings, the frame schedule and the phase history stay: the next frames analyse the
        input already delivered, and at full speed the output runs on without a break. */
    void restartMotion() noexcept;

    /** Speed factor, 1 full speed, 0 standstill; clamped to [0, 1], non-finite counts as 1.
        Anything but exactly 1 fades the processed signal in over 5 ms. */
    void setSpeed (float speed) noexcept;

    /** One stereo sample in, one out, delayed by getFftSize() samples. */
    StereoSample processSample (float inL, float inR) noexcept;

    /** `count` stereo samples, the same as processSample on each in turn: the per-sample work
        over runs up to the next frame. The outputs may be the inputs, or must not overlap them. */
    void processBlock (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;

    /** Frame size in samples, which is also the engine's (and the plug-in's) latency. */
    int getFftSize() const noexcept { return frame.getFftSize(); }
    int getHopSize() const noexcept { return frame.getHopSize(); }
    int getNumBins() const noexcept { return frame.getNumBins(); }
    /** 5 ms in samples: the length of the speed, wet and gain ramps. */
    int getRampLength() const noexcept { return rampLength; }
    /** Frames processed since reset. */
    uint64_t getFramesDone() const noexcept { return framesDone; }
    /** Channel whose phases measured the bin frequencies of the last frame that measured them
        (a frame at exactly full speed measures none): 0 left, 1 right. */
    int getReferenceChannel() const noexcept { return referenceChannel; }
    /** Accumulated phase rotation per bin, numBins entries. */
    const double* getPhaseOffsets() const noexcept { return phaseOffset.data(); }
    /** Instantaneous frequency per bin of the last frame that measured it, radians per sample. */
    const double* getBinFrequencies() const noexcept { return binFrequency.data(); }
    float getSpeedSetting() const noexcept { return speedSetting; }
    const LinearRamp& getSpeedRamp() const noexcept { return speedRamp; }
    const LinearRamp& getWetRamp() const noexcept { return wetRamp; }
    const LinearRamp& getMotionGain() const noexcept { return motionGain; }

private:
    // Below 1/16 of full speed the pitch stops falling and the output fades instead.
    static constexpr float speedFloor = 0.0625f;
    static constexpr float gainSlope = 16.0f;

    /** One channel's output: the raw wet sample through the DC blocker, scaled by the motion
        gain and crossfaded with the delayed dry sample by the wet ramp's value. */
    float mixChannel (DcBlocker& blocker, float raw, float dry, float motion, float wet) const noexcept;
    void processRun (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept;
    void processFrame (double averageSpeed) noexcept;
    void analysePreviousFrame() noexcept;
    bool measureMagnitudes() noexcept;
    void pitchFrame (double speedChange, bool transient) noexcept;
    void fullSpeedFrame (bool transient) noexcept;
    void takeReferencePhases() noexcept;
    void shiftRegions (double speedChange) noexcept;
    void rotateRegionsInPlace() noexcept;
    void keepBins (int channel) noexcept;

    spectral::SpectralFrame frame;
    const spectral::binmath::Kernels* kernels = nullptr; // the per-bin passes for this processor

    int rampLength = 240;
    float speedSetting = 1.0f;
    LinearRamp speedRamp;
    LinearRamp wetRamp;
    LinearRamp motionGain;
    double speedSum = 0.0;
    int32_t samplesSinceFrame = 0;
    double dcCoeff = 0.0;
    DcBlocker dcBlocker[2];
    uint64_t framesDone = 0;
    int referenceChannel = 0;
    bool frameOverflowed = false; // the current frame's bins are not all finite (or their squares overflow)

    // Per-bin state, numBins entries each, one array per quantity.
    std::vector<double> phase[2];
    std::vector<double> previousPhase[2];
    // What the next frame has of the previous one. A channel's phases are needed only while
    // it is the reference, and a frame at exactly full speed needs none, so a frame keeps its
    // bins instead (previousPhaseValid false) and the phases are taken from them when a
    // pitching frame needs them. A frame at full speed with every phase offset zero does not
    // even transform its input (previousInRing): the next frame that needs it analyses it
    // again from the input rings, which hold two frames. The results are those of taking
    // everything every frame.
    spectral::AlignedBuffer<spectral::Complex> previousBins[2];
    bool previousPhaseValid[2] = { true, true };
    bool previousInRing = false;
    std::vector<double> expectedAdvance; // phase advance of each bin's own frequency over a hop
    std::vector<float> magnitude;
    std::vector<float> previousMagnitude;
    std::vector<double> binFrequency;
    std::vector<double> phaseOffset;
    bool offsetsZero = true;       // every phase offset is exactly zero
    std::vector<int32_t> peakBins; // each bin belongs to the region of its nearest peak (regionEnd)
    int numPeaks = 1;

    // Per peak, filled for the current frame's peaks only: the move in bins and the rotation
    // that every bin of its region gets.
    std::vector<float> peakAngle;        // rotation of each peak, in peak order
    std::vector<float> sinCosScratch[2]; // sines and cosines of the peaks, in peak order
    std::vector<int32_t> peakMove;       // move of each peak in bins, in peak order
    std::vector<double> peakShift;       // workspace of the moves
    spectral::RegionShift regions;

    // Sine and cosine of every bin's phase offset, kept while the offsets stay as they are
    // (frames at exactly full speed leave them unchanged).
    std::vector<float> offsetSine;
    std::vector<float> offsetCosine;
    bool offsetSinCosValid = false;
};

// Inline, so the per-sample work folds into the caller's sample loop; a frame is a call.
inline float SpectralEngine::mixChannel (DcBlocker& blocker, float raw, float dry, float motion, float wet) const noexcept
{
    const double y = blocker.process (static_cast<double> (raw), dcCoeff);
    const float processed = static_cast<float> (y) * motion;

    if (wet == 0.0f)
        return dry;
    if (wet == 1.0f)
        return processed;
    return (processed - dry) * wet + dry;
}

inline StereoSample SpectralEngine::processSample (float inL, float inR) noexcept
{
    const StereoSample dry = frame.inputStep (inL, inR);

    const float v = speedRamp.next();
    ++samplesSinceFrame;
    speedSum += static_cast<double> (std::max (speedFloor, v));

    motionGain.setTarget (std::min (gainSlope * v, 1.0f));
    const float m = motionGain.next();
    const float b = wetRamp.next();

    const StereoSample raw = frame.outputStep();
    const float outL = mixChannel (dcBlocker[0], raw.left, dry.left, m, b);
    const float outR = mixChannel (dcBlocker[1], raw.right, dry.right, m, b);

    if (frame.scheduleStep())
    {
        processFrame (speedSum / static_cast<double> (std::max (1, samplesSinceFrame)));
        speedSum = 0.0;
        samplesSinceFrame = 0;
    }

    return { outL, outR };
}
} // namespace tarnwick
