/*
 * Reads and writes the processor's parameters in plain units. Writing goes through the normalised
 * 0..1 value that JUCE hosts use, reading through the tree's atomic plain value. applyOptions
 * leaves a parameter alone when its option is not set, so a value already there, such as one from
 * a loaded state, stands.
 */
#include "ParameterControl.h"

#include "processor/ParameterLayout.h"

namespace tarnwick
{
namespace ParameterControl
{
void setPlainValue (juce::AudioProcessorValueTreeState& parameters, const char* id, float plain)
{
    auto* parameter = parameters.getParameter (id);
    jassert (parameter != nullptr);

    const auto normalised = parameter->convertTo0to1 (plain);
    // An unchanged value sends no notification, which matters when a curve sets the speed before
    // every block.
    if (normalised != parameter->getValue())
        parameter->setValueNotifyingHost (normalised);
}

float plainValue (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    return parameters.getRawParameterValue (id)->load();
}

void applyOptions (juce::AudioProcessorValueTreeState& parameters, const RenderOptions& options)
{
    const auto set = [&parameters] (const char* id, auto value) {
        if (value)
            setPlainValue (parameters, id, static_cast<float> (*value));
    };

    if (options.mode)
        setPlainValue (parameters, ParameterIds::mode, static_cast<float> (tarnwick::indexOf (*options.mode)));

    set (ParameterIds::tension, options.tension);
    set (ParameterIds::mix, options.mix);
    set (ParameterIds::output, options.outputDb);
    set (ParameterIds::loopTiming, options.loopTiming);
    set (ParameterIds::loopDivision, options.loopDivision);
    set (ParameterIds::loopMs, options.loopMs);

    if (options.bypass)
        setPlainValue (parameters, ParameterIds::bypass, *options.bypass ? 1.0f : 0.0f);

    // Later values of the curve are left to the render loop.
    if (options.speed)
        setPlainValue (parameters, ParameterIds::speed, static_cast<float> (options.speed->valueAt (0.0)));
}
} // namespace ParameterControl
} // namespace tarnwick
