/*
 * Turns command-line text into parameter values and builds the texts that name them. The float
 * options take their IDs and ranges from the processor's parameter facts, so the limits in
 * messages follow the parameters. The choice functions work together: choiceNames makes the
 * lower-case list that choice searches and listText can print.
 */
#include "OptionValues.h"

#include "NumberText.h"
#include "processor/ParameterFacts.h"

#include <algorithm>
#include <cctype>

namespace tarnwick
{
std::string FloatParameterOption::rangeText() const
{
    return std::string (label) + " must be between " + NumberText::format (minimum) + " and "
           + NumberText::format (maximum) + unit;
}

const std::vector<FloatParameterOption>& floatParameterOptions()
{
    namespace facts = tarnwick::ParameterFacts;
    const auto option = [] (const char* flag, const tarnwick::FloatParameterFacts& parameter, const char* label,
                            const char* unit) {
        return FloatParameterOption { flag, parameter.id, label, parameter.start, parameter.end, unit };
    };
    // Built on the first call and kept until the program ends, so the references handed out by
    // floatOption stay valid.
    static const std::vector<FloatParameterOption> options {
        option ("--speed", facts::speed, "Pitch / Speed", " %"),
        option ("--mix", facts::mix, "Mix", " %"),
        option ("--output-db", facts::output, "Output", " dB"),
        option ("--tension", facts::tension, "Tension", ""),
        option ("--loop-ms", facts::loopMs, "Loop Length", " ms"),
    };
    return options;
}

namespace OptionValues
{
const FloatParameterOption& floatOption (const std::string& flag)
{
    const auto& all = floatParameterOptions();
    // The search result is used unchecked: the flag must be one of the table's.
    return *std::find_if (all.begin(), all.end(), [&] (const auto& o) { return flag == o.flag; });
}

namespace
{
std::string lowerCase (std::string text)
{
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127.
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

} // namespace

std::vector<std::string> choiceNames (const tarnwick::ChoiceParameterFacts& facts)
{
    std::vector<std::string> names;
    names.reserve (static_cast<std::size_t> (facts.numChoices));
    for (int i = 0; i < facts.numChoices; ++i)
        names.push_back (lowerCase (facts.choices[i]));
    return names;
}

std::string listText (const std::vector<std::string>& names, const char* lastSeparator)
{
    std::string text;
    // The first name gets no separator, even when it is also the last: one name gives "a", two
    // give "a or b".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : (i + 1 == names.size() ? lastSeparator : ", ")) + names[i];
    return text;
}

bool choice (const std::string& text, const std::vector<std::string>& names, int& index)
{
    // Only the text is lowered here, so the names must be in lower case already.
    const auto it = std::find (names.begin(), names.end(), lowerCase (text));
    if (it == names.end())
        return false;
    index = static_cast<int> (it - names.begin());
    return true;
}

bool parseTimeSignature (const std::string& text, int& numerator, int& denominator)
{
    const auto slash = text.find ('/');
    long long n = 0, d = 0;
    // "3/4/4" fails because "4/4" is no integer, and "/4" because its first part is empty.
    if (slash == std::string::npos || ! NumberText::parseInteger (text.substr (0, slash), n)
        || ! NumberText::parseInteger (text.substr (slash + 1), d))
        return false;

    // A power of two has a single bit set: 8 & 7 is 0, while 6 & 5 is 4.
    const bool powerOfTwo = d >= 1 && d <= 64 && (d & (d - 1)) == 0;
    if (n < 1 || n > 64 || ! powerOfTwo)
        return false;

    numerator = static_cast<int> (n);
    denominator = static_cast<int> (d);
    return true;
}
} // namespace OptionValues
} // namespace tarnwick
