/*
 * Turns the constant parameter facts into JUCE parameter objects and gathers them in one layout
 * for the processor's parameter tree. A builder per kind of fact copies the values across, so a
 * range, text or default is changed in the facts and not here.
 */
#include "ParameterLayout.h"

namespace tarnwick
{
namespace
{
// The version hints follow the state schema: mode arrived with schema 2, the loop
// parameters with schema 3.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const tarnwick::FloatParameterFacts& facts)
{
    // Skew 1 keeps the host's 0..1 scale linear. With loopMs's 0.4, the midpoint gives 20 + 7980 *
    // 0.5^(1 / 0.4), about 1431 ms instead of 4010.
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { facts.id, facts.versionHint }, facts.name,
        juce::NormalisableRange<float> (facts.start, facts.end, facts.interval, facts.skew), facts.defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const tarnwick::ChoiceParameterFacts& facts)
{
    // The count goes along because the bare pointer carries no length. The default is an index
    // into these texts: 2 in loopDivision selects "1/8".
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { facts.id, facts.versionHint },
                                                         facts.name, juce::StringArray (facts.choices, facts.numChoices),
                                                         facts.defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const tarnwick::BoolParameterFacts& facts)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { facts.id, facts.versionHint }, facts.name,
                                                       facts.defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    namespace facts = tarnwick::ParameterFacts;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The layout takes ownership of each parameter. IDs must stay distinct, as the tree finds
    // parameters by them.
    layout.add (makeFloat (facts::speed));
    layout.add (makeFloat (facts::mix));
    layout.add (makeFloat (facts::output));
    layout.add (makeFloat (facts::tension));
    layout.add (makeBool (facts::bypass));
    layout.add (makeChoice (facts::mode));
    layout.add (makeChoice (facts::loopTiming));
    layout.add (makeChoice (facts::loopDivision));
    layout.add (makeFloat (facts::loopMs));

    return layout;
}
} // namespace tarnwick
