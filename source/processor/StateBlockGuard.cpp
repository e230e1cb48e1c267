#include "processor/StateBlockGuard.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace
{
std::uint32_t readLittleEndian32 (const unsigned char* bytes) noexcept
{
    return static_cast<std::uint32_t> (bytes[0])
           | (static_cast<std::uint32_t> (bytes[1]) << 8)
           | (static_cast<std::uint32_t> (bytes[2]) << 16)
           | (static_cast<std::uint32_t> (bytes[3]) << 24);
}

bool startsWith (const char* text, std::size_t length, const char* prefix) noexcept
{
    const auto prefixLength = std::strlen (prefix);
    return length >= prefixLength && std::memcmp (text, prefix, prefixLength) == 0;
}

bool isContinuation (unsigned char byte) noexcept { return (byte & 0xc0u) == 0x80u; }

/** Bytes of the well-formed multi-byte sequence that starts at text[0] (a byte of 0x80 or
    above), or 0 when it is malformed: a stray continuation byte, an over-long form, a
    surrogate, a code point above U+10FFFF or a sequence cut off by the end of the text. */
std::size_t wellFormedSequenceLength (const unsigned char* text, std::size_t length) noexcept
{
    const auto lead = text[0];
    std::size_t size = 0;
    unsigned char lowest = 0x80, highest = 0xbf; // allowed range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)
        size = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        size = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        size = 4;
    else
        return 0;

    if (lead == 0xe0)
        lowest = 0xa0; // shorter forms fit in two bytes
    else if (lead == 0xed)
        highest = 0x9f; // U+D800..U+DFFF are surrogates
    else if (lead == 0xf0)
        lowest = 0x90; // shorter forms fit in three bytes
    else if (lead == 0xf4)
        highest = 0x8f; // above U+10FFFF

    if (length < size || text[1] < lowest || text[1] > highest)
        return 0;

    for (std::size_t i = 2; i < size; ++i)
        if (! isContinuation (text[i]))
            return 0;

    return size;
}

/** True when the '&' at text[0] opens a hexadecimal character reference ("&#x") whose digits
    are not closed by a ';'. At the end of the text the parser steps past its terminating zero
    behind such a reference and reads on through whatever memory follows. */
bool isOpenHexReference (const char* text, std::size_t length) noexcept
{
    if (length < 3 || text[1] != '#' || (text[2] != 'x' && text[2] != 'X'))
        return false;

    std::size_t i = 3;

    while (i < length && std::isxdigit (static_cast<unsigned char> (text[i])) != 0)
        ++i;

    return i == length || text[i] != ';';
}
} // namespace

bool stateBlock::isSafeText (const char* text, std::size_t length) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    int openings = 0;

    for (std::size_t i = 0; i < length && text[i] != 0; ++i)
    {
        if (bytes[i] >= 0x80)
        {
            // In well-formed UTF-8 every byte of a multi-byte character is 0x80 or above, so
            // the markup characters counted below are exactly the parser's.
            const auto size = wellFormedSequenceLength (bytes + i, length - i);

            if (size == 0)
                return false;

            i += size - 1;
            continue;
        }

        // The framework writes character references in decimal, and always closed.
        if (text[i] == '&' && isOpenHexReference (text + i, length - i))
            return false;

        if (text[i] != '<')
            continue;

        // Entities only become elements through a document type, so without one every level
        // of the parser's descent starts at its own '<' that is not a close tag, a processing
        // instruction or a declaration.
        if (startsWith (text + i, length - i, "<!DOCTYPE"))
            return false;

        const auto next = i + 1 < length ? text[i + 1] : '\0';

        // Inside an element the parser skips a processing instruction while looking for the
        // next markup, then steps back before it to read text, and so loops for ever on
        // "<a><?x?>b". The framework writes one only as the declaration, before the element.
        if (next == '?' && openings > 0)
            return false;

        if (next != '/' && next != '?' && next != '!' && ++openings > maxElementOpenings)
            return false;
    }

    return true;
}

bool stateBlock::isSafeToUnwrap (const void* data, int sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);

    if (readLittleEndian32 (bytes) != magicNumber)
        return false;

    // Read as the framework does: a signed length, so zero or a set top bit is no text at all.
    const auto textLength = static_cast<std::int32_t> (readLittleEndian32 (bytes + 4));

    if (textLength <= 0)
        return false;

    const auto available = static_cast<std::size_t> (sizeInBytes) - 8;
    const auto length = static_cast<std::size_t> (textLength) < available ? static_cast<std::size_t> (textLength)
                                                                          : available;
    return isSafeText (reinterpret_cast<const char*> (bytes + 8), length);
}
