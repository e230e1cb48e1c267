// ReferenceClassicEngine: the Classic tape drag written as plainly as possible, step by step,
// in scalar code with the interpolation sums in tap order. The test suite holds the optimised
// ClassicEngine to it. Same interface as ClassicEngine; test code only, single-threaded.
#pragma once

#include "ReferenceTapeHistory.h"
#include "engines/StereoSample.h"

#include <cstdint>
#include <vector>

namespace reference
{
class ReferenceClassicEngine
{
public:
    /** Sizes the history for `maxSeconds` plus the latency, builds the sinc table, resets. */
    void prepare (double newSampleRate, double maxSeconds, int latencyHint);

    /** Back to Idle; the history arrays keep their contents. */
    void reset();

    /** Rate target from the shaped speed (non-finite counts as 1, clamped to 0..1). */
    void setSpeed (float speed);

    /** One stereo sample in, one out. */
    tarnwick::StereoSample processSample (float inL, float inR);

    /** After processSample: the input of `latency` samples ago (0 outside the history). */
    float delayedInput (int channel) const { return history.read (channel, history.newest() - latency); }

    /** The ramped playback rate after the latest processSample. */
    double currentRate() const { return rate; }

    int getLatency() const { return latency; }
    std::uint64_t getBufferSize() const { return history.size(); }
    bool isDragging() const { return dragging; }
    bool isReturning() const { return returning; }
    bool isReanchoring() const { return reanchoring; }

private:
    static constexpr int phases = 1024;
    static constexpr int taps = 16;

    float interpolatedRead (int channel, double position) const;

    double anchorPos = 0.0;
    double motionGain = 1.0;
    double sampleRate = 48000.0;
    double rate = 1.0;
    double rateTarget = 1.0;
    double rateStep = 0.0;
    double readPos = 0.0;
    double dcCoeff = 0.0;
    double entryFade = 0.0;
    int latency = 1536;
    int rampLength = 240;
    int rampCountdown = 0;
    int fadeLength = 960;
    int fadeCounter = 0;
    bool dragging = false;
    bool returning = false;
    bool reanchoring = false;
    ReferenceTapeHistory history;
    std::vector<float> sincTable = std::vector<float> ((phases + 1) * taps, 0.0f); // [row][tap]
    double dcInput[2] = { 0.0, 0.0 };
    double dcOutput[2] = { 0.0, 0.0 };
};
} // namespace reference
