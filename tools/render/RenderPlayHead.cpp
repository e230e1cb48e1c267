/*
 * Turns the sample position last set by setPosition() into seconds, quarter notes and bars, so
 * these fields agree with one another for the whole block.
 */
#include "RenderPlayHead.h"

#include <cmath>

namespace tarnwick
{
RenderPlayHead::RenderPlayHead (double rate, double beatsPerMinute, int numerator, int denominator)
    : sampleRate (rate), bpm (beatsPerMinute), timeSignatureNumerator (numerator),
      timeSignatureDenominator (denominator)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    const auto seconds = static_cast<double> (position) / sampleRate;
    // Quarter notes from the start, and the bar in which they fall.
    const auto ppq = seconds * bpm / 60.0;
    // The 4.0 keeps the division in floating point: 7/8 gives 3.5 quarter notes per bar.
    const auto quartersPerBar = 4.0 * timeSignatureNumerator / timeSignatureDenominator;
    // Bars count from 0: with 3.5 quarters per bar, ppq 8 falls in bar 2, which began at ppq 7.
    const auto bar = std::floor (ppq / quartersPerBar);

    PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (bpm);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { timeSignatureNumerator, timeSignatureDenominator });
    info.setTimeInSamples (position);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (ppq);
    info.setPpqPositionOfLastBarStart (bar * quartersPerBar);
    info.setBarCount (static_cast<juce::int64> (bar));
    return info;
}
} // namespace tarnwick
