#include "ParameterLayout.h"

namespace tarnwick
{
namespace
{
// The version hints follow the state schema: mode arrived with schema 2, the loop
// parameters with schema 3.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, int versionHint, const char* name,
                                                      float start, float end, float interval, float skew,
                                                      float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                        juce::NormalisableRange<float> (start, end, interval, skew),
                                                        defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* id, int versionHint, const char* name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, versionHint }, name, choices,
                                                         defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat (ParameterIds::speed, 1, "Pitch / Speed", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f));
    layout.add (makeFloat (ParameterIds::mix, 1, "Mix", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f));
    layout.add (makeFloat (ParameterIds::output, 1, "Output (dB)", -24.0f, 12.0f, 0.01f, 1.0f, 0.0f));
    layout.add (makeFloat (ParameterIds::tension, 1, "Tension", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::bypass, 1 },
                                                            "Bypass", false));
    layout.add (makeChoice (ParameterIds::mode, 2, "Mode", { "Classic", "Modern", "Loop" }, 0));
    layout.add (makeChoice (ParameterIds::loopTiming, 3, "Loop Timing", { "Sync", "Free" }, 0));
    layout.add (makeChoice (ParameterIds::loopDivision, 3, "Loop Length",
                            { "1/32", "1/16", "1/8", "1/4", "1/2", "1/1" }, 2));
    layout.add (makeFloat (ParameterIds::loopMs, 3, "Loop Length (ms)", 20.0f, 8000.0f, 0.1f, 0.4f, 250.0f));

    return layout;
}
} // namespace tarnwick
