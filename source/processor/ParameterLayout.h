// The nine automatable parameters, in the order the host sees them. Built once, as the layout
// of the processor's parameter tree; the only channel by which host, editor and saved state
// steer the audio code.
#pragma once

#include "processor/ParameterFacts.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwick
{
namespace ParameterIds
{
inline constexpr const char* speed = tarnwick::ParameterFacts::speed.id;
inline constexpr const char* mix = tarnwick::ParameterFacts::mix.id;
inline constexpr const char* output = tarnwick::ParameterFacts::output.id;
inline constexpr const char* tension = tarnwick::ParameterFacts::tension.id;
inline constexpr const char* bypass = tarnwick::ParameterFacts::bypass.id;
inline constexpr const char* mode = tarnwick::ParameterFacts::mode.id;
inline constexpr const char* loopTiming = tarnwick::ParameterFacts::loopTiming.id;
inline constexpr const char* loopDivision = tarnwick::ParameterFacts::loopDivision.id;
inline constexpr const char* loopMs = tarnwick::ParameterFacts::loopMs.id;
} // namespace ParameterIds

/** The layout: speed, mix, output, tension, bypass, mode, loopTiming, loopDivision, loopMs. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace tarnwick
