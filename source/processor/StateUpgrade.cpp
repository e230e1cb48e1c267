/*
 * Parses integers and exponents out of saved text, picks the number to save for a parameter, and
 * raises an older state tree to the current schema in place. The upgrade reads the version through
 * the saturating parser, refuses what it does not know, then appends missing children and stamps
 * the new version. It has to run before the loader fills gaps with the parameters' current values,
 * since an existing child is never replaced and the schema defaults would then be lost.
 */
#include "processor/StateUpgrade.h"

#include "processor/ParameterFacts.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tarnwick
{
int stateUpgrade::readInteger (const juce::var& value)
{
    if (! value.isString())
        return static_cast<int> (value);

    const auto text = value.toString();
    auto c = text.getCharPointer().findEndOfWhitespace();
    // Only '-' is stepped over: a leading '+' ends the digit loop at once and gives 0.
    const bool negative = *c == '-';

    if (negative)
        ++c;

    // One past the largest magnitude, so that the negative side still reaches its minimum.
    constexpr std::int64_t saturation = std::int64_t { std::numeric_limits<int>::max() } + 1;
    std::int64_t magnitude = 0;

    // Clamping at every digit keeps the product far inside 64 bits, however long the text. For
    // "4294967299" the tenth digit takes 429496729 to 4294967299, which is cut to 2147483648 and
    // leaves as 2147483647.
    for (auto digit = *c; digit >= '0' && digit <= '9'; digit = *++c)
        magnitude = std::min (magnitude * 10 + static_cast<std::int64_t> (digit - '0'), saturation);

    const auto signedValue = negative ? -magnitude : magnitude;
    return static_cast<int> (juce::jlimit<std::int64_t> (std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max(),
                                                         signedValue));
}

std::optional<double> stateUpgrade::overlongExponentValue (const juce::var& value)
{
    if (! value.isString())
        return {};

    // The framework's reading: white space, a sign, digits with at most one '.', then 'e' or
    // 'E', a sign and the exponent's digits, its leading zeros skipped.
    const auto text = value.toString();
    auto c = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *c == '-';

    if (*c == '-' || *c == '+')
        ++c;

    bool digits = false, point = false;

    for (;; ++c)
    {
        if (c.isDigit())
            digits = true;
        else if (*c == '.' && ! point)
            point = true;
        else
            break;
    }

    if (! digits || (*c != 'e' && *c != 'E'))
        return {};

    ++c;
    const bool negativeExponent = *c == '-';

    if (*c == '-' || *c == '+')
        ++c;

    // Leading zeros do not add size: "1e0000000005" counts one digit and stays with the framework.
    while (*c == '0')
        ++c;

    int exponentDigits = 0;

    for (; c.isDigit(); ++c)
        ++exponentDigits;

    // Nine digits reach at most 999999999, which fits 32 bits; ten can pass 2147483647.
    if (exponentDigits < 10)
        return {};

    if (negativeExponent)
        return negative ? -0.0 : 0.0;

    const auto infinity = std::numeric_limits<double>::infinity();
    return negative ? -infinity : infinity;
}

int stateUpgrade::readInteger (const juce::ValueTree& tree, const juce::Identifier& property, int whenMissing)
{
    return tree.hasProperty (property) ? readInteger (tree.getProperty (property)) : whenMissing;
}

double stateUpgrade::heldValue (const juce::RangedAudioParameter& parameter)
{
    // This conversion stands for any other ranged type; the three known types below report their
    // value directly.
    auto held = parameter.convertFrom0to1 (parameter.getValue());

    if (const auto* floating = dynamic_cast<const juce::AudioParameterFloat*> (&parameter))
        held = floating->get();
    else if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        held = static_cast<float> (choice->getIndex());
    else if (const auto* toggle = dynamic_cast<const juce::AudioParameterBool*> (&parameter))
        held = toggle->get() ? 1.0f : 0.0f;

    if (! std::isfinite (held))
    {
        const auto normalised = parameter.getValue();
        held = parameter.convertFrom0to1 (std::isfinite (normalised) ? normalised : parameter.getDefaultValue());
    }

    // Even a finite normalised value may convert to a non-finite one, so the result is tested
    // again.
    if (! std::isfinite (held))
        held = parameter.convertFrom0to1 (parameter.getDefaultValue());

    return static_cast<double> (held);
}

void stateUpgrade::ensureParameterChild (juce::ValueTree& state, const juce::String& id, double value)
{
    const juce::Identifier idProperty ("id");

    // The child's tag is not checked, so a matching "id" under any tag counts as present.
    for (const auto& child : state)
        if (child.getProperty (idProperty).toString() == id)
            return;

    juce::ValueTree child ("PARAM");
    child.setProperty (idProperty, id, nullptr);
    child.setProperty ("value", value, nullptr);
    state.appendChild (child, nullptr);
}

bool stateUpgrade::upgradeToCurrentSchema (juce::ValueTree& state)
{
    const juce::Identifier schemaVersion ("schemaVersion");
    const auto version = readInteger (state, schemaVersion, 1);

    // Tested before any edit, so a refused tree stays untouched. Text without digits reads as 0
    // and is refused, while a missing property reads as 1 and is upgraded.
    if (version < 1 || version > currentSchemaVersion)
        return false;

    // Each parameter arrived with the schema its version hint names: an older state gains it
    // at its default (mode Classic, then the loop settings).
    namespace facts = tarnwick::ParameterFacts;
    const struct
    {
        const char* id;
        int arrivedWith;
        double value;
    } arrivals[] = {
        { facts::mode.id, facts::mode.versionHint, facts::mode.defaultIndex },
        { facts::loopTiming.id, facts::loopTiming.versionHint, facts::loopTiming.defaultIndex },
        { facts::loopDivision.id, facts::loopDivision.versionHint, facts::loopDivision.defaultIndex },
        { facts::loopMs.id, facts::loopMs.versionHint, facts::loopMs.defaultValue },
    };

    // A version 2 state skips entries that arrived with 2 and gains those that arrived with 3.
    for (const auto& arrival : arrivals)
        if (version < arrival.arrivedWith)
            ensureParameterChild (state, arrival.id, arrival.value);

    state.setProperty (schemaVersion, currentSchemaVersion, nullptr);
    return true;
}
} // namespace tarnwick
