/*
 * Converts between text and numbers. Both readers accept a string only when the conversion uses it
 * up to its last character, and leave the result untouched when they return false.
 */
#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace tarnwick
{
namespace NumberText
{
bool parse (const std::string& text, double& result)
{
    // strtod also reads hexadecimal ("0x10") and words ("infinity"): only decimal text is a number here.
    if (text.empty() || text.find_first_not_of ("0123456789+-.eE") != std::string::npos)
        return false;

    // strtod sets errno on a range error but doesn't clear it, so an old ERANGE would reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    const auto value = std::strtod (text.c_str(), &end);

    // "1-2" stops after the 1 and "1e400" overflows; both are refused.
    if (end != text.c_str() + text.size() || errno == ERANGE || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}

bool parseInteger (const std::string& text, long long& result)
{
    // strtoll would skip leading white space.
    if (text.empty() || std::isspace (static_cast<unsigned char> (text.front())))
        return false;

    errno = 0;
    char* end = nullptr;
    const auto value = std::strtoll (text.c_str(), &end, 10);

    if (end != text.c_str() + text.size() || errno == ERANGE)
        return false;

    result = value;
    return true;
}

std::string format (double value)
{
    std::ostringstream stream;
    stream.precision (10);
    stream << value;
    return stream.str();
}
} // namespace NumberText
} // namespace tarnwick
