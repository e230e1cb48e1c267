// OptionValues: the parameters and values the renderer's command line knows: the float
// parameters with their ranges and texts, choice names, time signatures. Free functions and
// constant tables, any thread.
#pragma once

#include "processor/ParameterFacts.h"

#include <string>
#include <vector>

namespace tarnwick
{
/** One float parameter the command line can set: its flag, its ID, its range and its text. */
struct FloatParameterOption
{
    const char* flag;
    const char* parameterId;
    const char* label;
    double minimum;
    double maximum;
    const char* unit;

    /** "Mix must be between 0 and 100 %" */
    std::string rangeText() const;
};

/** The float parameters: --speed, --mix, --output-db, --tension, --loop-ms. */
const std::vector<FloatParameterOption>& floatParameterOptions();

namespace OptionValues
{
/** The float parameter option of a flag (one of floatParameterOptions()). */
const FloatParameterOption& floatOption (const std::string& flag);

/** A choice parameter's texts in lower case, in index order ("classic", "modern", "loop"). */
std::vector<std::string> choiceNames (const tarnwick::ChoiceParameterFacts& facts);

/** "a, b or c" with `lastSeparator` " or "; "a, b, c" with ", ". */
std::string listText (const std::vector<std::string>& names, const char* lastSeparator);

/** The index of `text` among `names`, compared without case; false when it is none of them. */
bool choice (const std::string& text, const std::vector<std::string>& names, int& index);

/** "N/D" with N 1..64 and D a power of two 1..64; false for anything else. */
bool parseTimeSignature (const std::string& text, int& numerator, int& denominator);
} // namespace OptionValues
} // namespace tarnwick
