// RenderWarnings: what a render that succeeds can still get wrong, told before and after it
// runs: options that the settings in force ignore, and why an output came out digitally silent
// although its input was not. Free functions, main thread.
#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace tarnwick
{
namespace RenderWarnings
{
/** One message per option of the command line that has no effect with the parameters as
    they are now (after the --state file and the options): loop options outside Loop mode,
    --loop-ms while Loop Timing is sync, --division while it is free. */
std::vector<std::string> optionsWithoutEffect (const RenderOptions& options, juce::AudioProcessorValueTreeState& parameters);

/** ": reason" for a digitally silent output of a sounding input, or nothing when the settings
    do not tell: a Loop capture of the silence before the start, a Speed held at 0 %.
    `startSpeed` is the Speed the render started at, in percent. */
std::string whySilent (const RenderOptions& options, juce::AudioProcessorValueTreeState& parameters, float startSpeed);
} // namespace RenderWarnings
} // namespace tarnwick
