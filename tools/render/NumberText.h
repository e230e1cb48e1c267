// NumberText: strict reading and short writing of the numbers on the renderer's command line
// and in its messages. Free functions, any thread.
#pragma once

#include <string>

namespace tarnwick
{
namespace NumberText
{
/** Reads a whole string as a finite decimal number ("1.5", "-24", "1e3"); false for anything
    else, including empty text, trailing characters, "nan" and "inf". */
bool parse (const std::string& text, double& result);

/** Reads a whole string as a decimal integer; false for anything else. */
bool parseInteger (const std::string& text, long long& result);

/** The shortest plain text of a number as users write it: "150", "1.5", "-24". */
std::string format (double value);
} // namespace NumberText
} // namespace tarnwick
