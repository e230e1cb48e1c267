// A small host for processor tests: prepares a TarnwickProcessor, sets parameters the way a
// host does, drives blocks of a known stereo signal and keeps the output.
#pragma once

#include "processor/SpeedShaper.h"
#include "AudioThreadScope.h"
#include "processor/TarnwickProcessor.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace testhost
{
/** A play head whose answers the test sets before each block. */
struct ScriptedPlayHead final : juce::AudioPlayHead
{
    bool hasPosition = true;
    bool playing = false;
    std::optional<double> bpm;
    std::optional<std::int64_t> timeInSamples;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        if (bpm)
            info.setBpm (*bpm);
        if (timeInSamples)
            info.setTimeInSamples (*timeInSamples);
        return info;
    }
};

inline float signal (std::int64_t i, int channel)
{
    const auto t = static_cast<float> (i);
    return channel == 0 ? 0.4f * std::sin (0.031f * t) + 0.1f * std::sin (0.0007f * t)
                        : 0.3f * std::sin (0.023f * t + 1.0f) - 0.1f * std::sin (0.0011f * t);
}

/** The engine frame alone, driven block by block exactly as the processor drives its own:
    what the processor must output when Mix, Output and Bypass are neutral, the dry signal it
    mixes with, and the Classic engine's rate after each sample. */
struct LockstepFrame
{
    std::unique_ptr<tarnwick::TapeEngine> frame = std::make_unique<tarnwick::TapeEngine>();
    std::int64_t position = 0;
    std::vector<tarnwick::StereoSample> wet, dry;
    std::vector<double> rate;

    explicit LockstepFrame (double sampleRate) { frame->prepare (sampleRate); }

    void block (int numSamples, float speedPercent, float tension, int mode)
    {
        juce::ScopedNoDenormals noDenormals; // as the processor does for its blocks
        frame->setSpeed (tarnwick::SpeedShaper::shapedSpeed (tarnwick::SpeedShaper::percentFraction (speedPercent), tension));
        frame->setMode (tarnwick::modeFromIndex (mode));
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            wet.push_back (testsupport::onAudioThread ([&] { return frame->processSample (signal (position, 0), signal (position, 1)); }));
            dry.push_back ({ frame->classic.delayedInput (0), frame->classic.delayedInput (1) });
            rate.push_back (frame->classic.currentRate());
        }
    }
};

struct Harness
{
    std::unique_ptr<tarnwick::TarnwickProcessor> processor = std::make_unique<tarnwick::TarnwickProcessor>();
    ScriptedPlayHead playHead;
    double sampleRate = 48000.0;
    std::int64_t inputPosition = 0; // index of the next input sample
    std::vector<float> outLeft, outRight;

    explicit Harness (double rate = 48000.0, bool withPlayHead = false) : sampleRate (rate)
    {
        if (withPlayHead)
            processor->setPlayHead (&playHead);
        processor->prepareToPlay (rate, 512);
    }

    void set (const char* id, float rawValue)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (rawValue));
    }

    /** Processes one block of the test signal (or of `constant` when given). */
    void block (int numSamples, bool bypassed = false, std::optional<float> constant = {})
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            buffer.setSample (0, i, constant ? *constant : signal (inputPosition + i, 0));
            buffer.setSample (1, i, constant ? -*constant : signal (inputPosition + i, 1));
        }

        juce::MidiBuffer midi;
        if (bypassed)
            testsupport::onAudioThread ([&] { return processor->processBlockBypassed (buffer, midi); });
        else
            testsupport::onAudioThread ([&] { return processor->processBlock (buffer, midi); });

        for (int i = 0; i < numSamples; ++i)
        {
            outLeft.push_back (buffer.getSample (0, i));
            outRight.push_back (buffer.getSample (1, i));
        }
        inputPosition += numSamples;
    }

    void blocks (int count, int numSamples = 512)
    {
        for (int b = 0; b < count; ++b)
            block (numSamples);
    }

    /** The input of `latency` samples before output sample `i` (0 before the signal began). */
    static float delayedInput (std::int64_t i, int channel, int latency)
    {
        return i >= latency ? signal (i - latency, channel) : 0.0f;
    }
};
} // namespace testhost
