// Schema handling of the saved state: reading its integer properties and bringing a state
// written by an older build up to the current schema. Plain functions on a juce::ValueTree,
// called by TarnwickProcessor's setStateInformation on the message thread.
//
// Schema 1 held speed, mix, output, tension and bypass; schema 2 added mode; schema 3 added
// loopTiming, loopDivision and loopMs.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tarnwick
{
namespace stateUpgrade
{
/** The schema that this build writes. */
inline constexpr int currentSchemaVersion = 3;

/** Reads a property as an integer the way the framework reads text (leading white space, an
    optional '-', then digits up to the first other character; no digits gives 0), except that
    a number beyond the 32-bit range saturates instead of wrapping around, so that text such
    as "4294967299" can never pass for 3. Values that are not text convert as the framework
    converts them. */
int readInteger (const juce::var& value);

/** The number that text with an overlong exponent denotes, for the framework to be given
    instead of the text. The framework reads number text with a 32-bit exponent that overflows
    (undefined behaviour; in practice "1e4294967297" reads as 10) when the exponent has ten
    digits or more. Such text denotes what the framework makes of any exponent too large or too
    small for a double: an infinity with the number's sign, or a zero when the exponent is
    negative. Nothing for any other value, which the framework reads soundly. */
std::optional<double> overlongExponentValue (const juce::var& value);

/** Reads an integer property, or returns whenMissing when the tree lacks it. */
int readInteger (const juce::ValueTree& tree, const juce::Identifier& property, int whenMissing);

/** The value a saved state carries for a parameter: the number the parameter holds (a float
    parameter's value, a choice's index, a switch's 0 or 1). A host can set a float parameter
    to NaN, which no saved number can carry and no load could restore; it is saved as the
    setting it acts on, or else the parameter's default. */
double heldValue (const juce::RangedAudioParameter& parameter);

/** Makes sure the tree has a child whose "id" is the given ID. An existing child is left as it
    is; otherwise a "PARAM" child with that "id" and "value" is appended. */
void ensureParameterChild (juce::ValueTree& state, const juce::String& id, double value);

/** Upgrades the state to the current schema: a missing schemaVersion counts as 1; schema 1
    gains mode (Classic), schemas 1 and 2 gain the loop parameters at their defaults, and
    schemaVersion becomes the current one. Returns false, leaving the tree untouched, when the
    version is not one this build knows. */
bool upgradeToCurrentSchema (juce::ValueTree& state);
} // namespace stateUpgrade
} // namespace tarnwick
