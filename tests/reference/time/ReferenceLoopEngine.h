// ReferenceLoopEngine: the Loop engine written as plainly as possible, step by step, with
// every slice sample taken through the general slice rule (no fast paths). The test suite
// holds the optimised LoopEngine to it. Same interface as LoopEngine; test code only.
#pragma once

#include "ReferenceTapeHistory.h"
#include "engines/StereoSample.h"
#include "processor/LinearRamp.h"

#include <cstdint>
#include <vector>

namespace reference
{
class ReferenceLoopEngine
{
public:
    /** Sizes the history and the slice buffer (12 s), derives lengths and the pole, resets. */
    void prepare (double newSampleRate, int newLatency);

    /** Stops any loop and re-arms; the settings are kept. */
    void reset();

    /** Shaped speed: leaving exactly 1 requests a capture, exactly 1 fades the loop out. */
    void setSpeed (float speed);

    /** One stereo sample in, one out. */
    tarnwick::StereoSample processSample (float inL, float inR);

    void setTempo (double bpm) { tempoBpm = bpm; }
    void setSyncToTempo (bool shouldSync) { syncToTempo = shouldSync; }
    void setDivision (int index) { divisionIndex = index; }
    void setFreeLength (double ms) { freeLengthMs = ms; }

    bool isPlaying() const { return playing; }
    std::uint64_t getLoopLength() const { return loopLength; }
    std::uint64_t getCopiedCount() const { return copiedCount; }

private:
    float loopSample (int channel, std::int64_t i) const;

    double sampleRate = 48000.0;
    double tempoBpm = 120.0;
    double freeLengthMs = 250.0;
    double playPos = 0.0;
    double motionGain = 1.0;
    double gainStep = 0.0;
    double dcCoeff = 0.0;
    int latency = 1024;
    int divisionIndex = 2;
    int seamFadeLength = 240;
    int seamCounter = 0;
    bool syncToTempo = true;
    bool playing = false;
    bool captureRequested = false;
    float lastSpeed = 1.0f;
    ReferenceTapeHistory history;
    std::int64_t captureStart = 0;
    std::uint64_t maxLoopLength = 0;
    std::uint64_t loopLength = 0;
    std::uint64_t copiedCount = 0;
    tarnwick::LinearRamp speedRamp;
    tarnwick::LinearRamp wetRamp;
    std::vector<float> loopBuffer[2];
    double dcInput[2] = { 0.0, 0.0 };
    double dcOutput[2] = { 0.0, 0.0 };
    double seamOffset[2] = { 0.0, 0.0 };
};
} // namespace reference
