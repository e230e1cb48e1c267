// Saved state of TarnwickProcessor: the parameter tree, the schema version and the editor size
// in the framework's XML-in-binary block. Both calls run on the message thread, possibly while
// blocks are processed: the tree changes only through the framework's locked copy and replace,
// and the engines learn of a new state only through the atomic reset request.
#include "processor/TarnwickProcessor.h"

#include "processor/StateBlockGuard.h"
#include "processor/StateUpgrade.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tarnwick
{
namespace
{
int restoredEditorSize (const juce::ValueTree& state, const char* property, int whenMissing, int lowest,
                        int highest)
{
    return juce::jlimit (lowest, highest, stateUpgrade::readInteger (state, property, whenMissing));
}

// XML allows an attribute only once per element, but the framework's parser keeps every copy
// (and "base64:value" becomes a second "value"). The tree then reads the first copy and saves
// the last, so the next save would not hold what was loaded; a repeated schemaVersion could even
// make that save unloadable. Such a block is malformed. Property names are pooled identifiers,
// so equal names share one address.
bool hasRepeatedProperty (const juce::ValueTree& tree)
{
    std::vector<const void*> names;
    names.reserve (static_cast<std::size_t> (tree.getNumProperties()));

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.push_back (tree.getPropertyName (i).getCharPointer().getAddress());

    std::sort (names.begin(), names.end(), std::less<const void*>());

    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;

    for (const auto& child : tree)
        if (hasRepeatedProperty (child))
            return true;

    return false;
}

// The framework sets a parameter that has no child, or a child without "value", to its default,
// and stores a NaN "value" as it stands. A state that leaves a parameter out keeps that
// parameter where it is, and the audio thread must never see a non-finite value, so every
// parameter gets a child with a value the framework turns into a finite one.
void settleParameterChildren (juce::ValueTree& state, const juce::Array<juce::AudioProcessorParameter*>& list,
                              juce::AudioProcessorValueTreeState& parameters)
{
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");

    for (auto* listed : list)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (listed);

        if (parameter == nullptr)
            continue;

        auto current = parameters.getRawParameterValue (parameter->paramID)->load();

        if (! std::isfinite (current))
            current = parameter->convertFrom0to1 (parameter->getDefaultValue());

        bool hasChild = false;

        // The framework applies every child whose "id" matches, whatever its tag.
        for (auto child : state)
        {
            if (child.getProperty (idProperty).toString() != parameter->paramID)
                continue;

            hasChild = true;

            // Text the framework would misread becomes the number it stands for.
            if (const auto number = stateUpgrade::overlongExponentValue (child.getProperty (valueProperty)))
                child.setProperty (valueProperty, *number, nullptr);

            const auto stored = child.hasProperty (valueProperty)
                                    ? parameter->convertFrom0to1 (
                                        parameter->convertTo0to1 (static_cast<float> (child.getProperty (valueProperty))))
                                    : std::numeric_limits<float>::quiet_NaN();

            if (! std::isfinite (stored))
                child.setProperty (valueProperty, static_cast<double> (current), nullptr);
        }

        if (! hasChild)
            stateUpgrade::ensureParameterChild (state, parameter->paramID, static_cast<double> (current));
    }
}
} // namespace

void TarnwickProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    // The copy's values are what the tree last recorded, which is not always what the
    // parameters hold: a loaded value the parameter limited or rounded stays in the tree as it
    // was loaded when the parameter already held the result. Every value is saved as the
    // parameter holds it.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto held = stateUpgrade::heldValue (*ranged);
            bool hasChild = false;

            for (auto child : state)
            {
                if (child.getProperty ("id").toString() != ranged->paramID)
                    continue;

                child.setProperty ("value", held, nullptr);
                hasChild = true;
            }

            if (! hasChild)
                stateUpgrade::ensureParameterChild (state, ranged->paramID, held);
        }

    state.setProperty ("schemaVersion", stateUpgrade::currentSchemaVersion, nullptr);
    state.setProperty ("editorWidth", static_cast<int> (editorWidth.load()), nullptr);
    state.setProperty ("editorHeight", static_cast<int> (editorHeight.load()), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void TarnwickProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A refused block changes nothing and asks for no reset.
    if (! stateBlock::isSafeToUnwrap (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Tags compare exactly: the framework's own tag test ignores case.
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
        return;

    auto state = juce::ValueTree::fromXml (*xml);

    if (hasRepeatedProperty (state))
        return;

    if (! stateUpgrade::upgradeToCurrentSchema (state))
        return;

    namespace size = tarnwick::EditorFacts;
    editorWidth.store (
        restoredEditorSize (state, "editorWidth", size::defaultWidth, size::minimumWidth, size::maximumWidth));
    editorHeight.store (
        restoredEditorSize (state, "editorHeight", size::defaultHeight, size::minimumHeight, size::maximumHeight));

    settleParameterChildren (state, getParameters(), parameters);
    parameters.replaceState (state);
    resetRequested.exchange (true);
}
} // namespace tarnwick
