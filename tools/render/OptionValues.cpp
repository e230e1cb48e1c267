#include "OptionValues.h"

#include "NumberText.h"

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
    static const std::vector<FloatParameterOption> options {
        { "--speed", "speed", "Pitch / Speed", 0.0, 100.0, " %" },
        { "--mix", "mix", "Mix", 0.0, 100.0, " %" },
        { "--output-db", "output", "Output", -24.0, 12.0, " dB" },
        { "--tension", "tension", "Tension", -1.0, 1.0, "" },
        { "--loop-ms", "loopMs", "Loop Length", 20.0, 8000.0, " ms" },
    };
    return options;
}

namespace OptionValues
{
const FloatParameterOption& floatOption (const std::string& flag)
{
    const auto& all = floatParameterOptions();
    return *std::find_if (all.begin(), all.end(), [&] (const auto& o) { return flag == o.flag; });
}

namespace
{
std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

} // namespace

bool choice (const std::string& text, const std::vector<std::string>& names, int& index)
{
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
    if (slash == std::string::npos || ! NumberText::parseInteger (text.substr (0, slash), n)
        || ! NumberText::parseInteger (text.substr (slash + 1), d))
        return false;

    const bool powerOfTwo = d >= 1 && d <= 64 && (d & (d - 1)) == 0;
    if (n < 1 || n > 64 || ! powerOfTwo)
        return false;

    numerator = static_cast<int> (n);
    denominator = static_cast<int> (d);
    return true;
}
} // namespace OptionValues
} // namespace tarnwick
