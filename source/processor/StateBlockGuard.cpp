#include "processor/StateBlockGuard.h"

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
} // namespace

bool stateBlock::isSafeText (const char* text, std::size_t length) noexcept
{
    int openings = 0;

    for (std::size_t i = 0; i < length && text[i] != 0; ++i)
    {
        if (text[i] != '<')
            continue;

        // Entities only become elements through a document type, so without one every level
        // of the parser's descent starts at its own '<' that is not a close tag, a processing
        // instruction or a declaration.
        if (startsWith (text + i, length - i, "<!DOCTYPE"))
            return false;

        const auto next = i + 1 < length ? text[i + 1] : '\0';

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
