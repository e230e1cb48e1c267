// ParameterControl: how the renderer moves the processor's parameters, the way a host does:
// through the parameter objects (normalised value, listeners notified), never by poking the
// processor's internals. Rendering thread (the program's main thread).
#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tarnwick
{
namespace ParameterControl
{
/** Sets the parameter `id` to `plainValue` (percent, dB, choice index, 0/1) as host automation
    would; the parameter snaps the value to its own step. Only when it changes. */
void setPlainValue (juce::AudioProcessorValueTreeState& parameters, const char* id, float plainValue);

/** The parameter's current plain value. */
float plainValue (juce::AudioProcessorValueTreeState& parameters, const char* id);

/** Applies every parameter the options set; a speed curve starts at its first value. */
void applyOptions (juce::AudioProcessorValueTreeState& parameters, const RenderOptions& options);
} // namespace ParameterControl
} // namespace tarnwick
