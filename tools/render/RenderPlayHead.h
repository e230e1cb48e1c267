// RenderPlayHead: the transport an offline bounce shows the processor: playing from sample 0
// at a fixed tempo and time signature, advanced by OfflineRender before every block.
// Owned by OfflineRender, read by the processor on the same (rendering) thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwick
{
class RenderPlayHead final : public juce::AudioPlayHead
{
public:
    RenderPlayHead (double sampleRate, double beatsPerMinute, int numerator, int denominator);

    /** The position of the next block's first sample. */
    void setPosition (juce::int64 samplePosition) noexcept { position = samplePosition; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate;
    double bpm;
    int timeSignatureNumerator;
    int timeSignatureDenominator;
    juce::int64 position = 0;
};
} // namespace tarnwick
