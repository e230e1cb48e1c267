// The nine automatable parameters, in the order the host sees them. Built once, as the layout
// of the processor's parameter tree; the only channel by which host, editor and saved state
// steer the audio code.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwick
{
namespace ParameterIds
{
inline constexpr const char* speed = "speed";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* tension = "tension";
inline constexpr const char* bypass = "bypass";
inline constexpr const char* mode = "mode";
inline constexpr const char* loopTiming = "loopTiming";
inline constexpr const char* loopDivision = "loopDivision";
inline constexpr const char* loopMs = "loopMs";
} // namespace ParameterIds

/** The layout: speed, mix, output, tension, bypass, mode, loopTiming, loopDivision, loopMs. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace tarnwick
