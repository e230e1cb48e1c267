// The 16 bytes of a VST3 class ID as hex pairs separated by spaces ("AB CD EF 01 …"), the way
// the byte-order checks compare them. Shared by the Linux module test and the Windows test
// host; no SDK or framework header needed.
#pragma once

#include <string>

namespace testsupport
{
inline std::string classIdText (const char* id)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;

    for (int i = 0; i < 16; ++i)
    {
        const auto byte = static_cast<unsigned char> (id[i]);
        if (i > 0)
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }

    return text;
}
} // namespace testsupport
