#include "processor/StateBlockGuard.h"

#include <juce_core/juce_core.h>

#include <cctype>
#include <cstdint>
#include <cstring>

namespace tarnwick
{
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
/** The framework parser's reading of a state text, step for step as far as the text's shape
    goes: where each construct ends and whether the text ran out first. It builds nothing.
    The text is well-formed UTF-8 (isSafeText has passed), so every multi-byte character is
    whole and never mistaken for markup. */
class ParserWalk
{
public:
    ParserWalk (const char* t, std::size_t length) noexcept
        : text (t), end (textEnd (t, length))
    {
    }

    /** True when the first element's reading ends before the text does. */
    bool rootElementCloses() noexcept
    {
        skipWhiteSpace();
        const auto ended = readElement();
        return ended != Ended::noElement && ! ranOut;
    }

private:
    enum class Ended {
        noElement, // no '<' or no tag name: the parser has no element here
        element    // closed by "/>", by a close tag, or cut short by a malformed start tag
    };

    static std::size_t textEnd (const char* t, std::size_t length) noexcept
    {
        std::size_t n = 0;

        while (n < length && t[n] != 0)
            ++n;

        return n;
    }

    char at (std::size_t index) const noexcept { return index < end ? text[index] : 0; }
    char here() const noexcept { return at (position); }

    bool startsWith (std::size_t from, const char* prefix) const noexcept
    {
        for (std::size_t i = 0; prefix[i] != 0; ++i)
            if (at (from + i) != prefix[i])
                return false;

        return true;
    }

    /** Bytes of the character at `from` (1 at the end, where the parser stops anyway). */
    std::size_t characterSize (std::size_t from) const noexcept
    {
        const auto lead = static_cast<unsigned char> (at (from));
        if (lead < 0xc0)
            return 1;

        if (lead < 0xe0)
            return 2;

        return lead < 0xf0 ? 3 : 4;
    }

    juce::juce_wchar codePoint (std::size_t from) const noexcept
    {
        return juce::CharPointer_UTF8 (text + from).operator*();
    }

    /** The parser's name characters: ASCII letters, digits, '_', '-', ':' and '.', and above
        U+009F whatever the C library calls a letter or digit (the framework asks it too). */
    bool isNameCharacter (std::size_t from) const noexcept
    {
        const auto c = static_cast<unsigned char> (at (from));

        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == ':' || c == '.';

        const auto wide = codePoint (from);
        return wide >= 160 && juce::CharacterFunctions::isLetterOrDigit (wide);
    }

    static bool isHexDigit (char c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    std::size_t endOfName (std::size_t from) const noexcept
    {
        while (from < end && isNameCharacter (from))
            from += characterSize (from);

        return from;
    }

    /** Moves past the next `terminator`; at the text's end when there is none. */
    bool skipPast (const char* terminator) noexcept
    {
        for (; position < end; ++position)
        {
            if (startsWith (position, terminator))
            {
                position += std::strlen (terminator);
                return true;
            }
        }

        ranOut = true;
        return false;
    }

    /** White space, comments and processing instructions, as the parser skips them between
        any two pieces of markup. */
    void skipWhiteSpace() noexcept
    {
        for (;;)
        {
            while (position < end && (here() == ' ' || (here() >= 9 && here() <= 13)))
                ++position;

            if (position >= end)
            {
                ranOut = true;
                return;
            }

            if (startsWith (position, "<!--"))
            {
                position += 4;

                if (! skipPast ("-->"))
                    return;
            }
            else if (startsWith (position, "<?"))
            {
                position += 2;

                if (! skipPast ("?>"))
                    return;
            }
            else
            {
                return;
            }
        }
    }

    /** From an '&': named references run to the next ';' wherever it is, numeric ones as the
        parser counts their characters. */
    void readReference() noexcept
    {
        ++position;

        if (here() != '#')
        {
            skipPast (";");
            return;
        }

        ++position;

        if (here() == 'x' || here() == 'X')
        {
            ++position;

            for (int digits = 0; here() != ';'; position += characterSize (position))
                if (! isHexDigit (here()) || ++digits > 8)
                    break;

            position += characterSize (position);
        }
        else if (here() >= '0' && here() <= '9')
        {
            for (int characters = 0; here() != ';'; position += characterSize (position))
            {
                if (position >= end)
                {
                    ranOut = true;
                    return;
                }

                if (++characters > 12)
                    break;
            }

            position += characterSize (position);
        }

        if (position > end)
        {
            position = end;
            ranOut = true;
        }
    }

    /** From the opening quote of an attribute value. */
    void readQuotedValue() noexcept
    {
        const auto quote = here();
        ++position;

        while (! ranOut)
        {
            if (position >= end)
            {
                ranOut = true;
                return;
            }

            if (here() == quote)
            {
                ++position;
                return;
            }

            if (here() == '&')
                readReference();
            else
                position += characterSize (position);
        }
    }

    Ended readElement() noexcept
    {
        skipWhiteSpace();

        if (ranOut || here() != '<')
            return Ended::noElement;

        ++position;
        auto nameEnd = endOfName (position);

        if (nameEnd == position)
        {
            skipWhiteSpace();
            nameEnd = endOfName (position);

            if (nameEnd == position)
                return Ended::noElement;
        }

        position = nameEnd;

        for (;;)
        {
            skipWhiteSpace();

            if (startsWith (position, "/>"))
            {
                position += 2;
                return Ended::element;
            }

            if (here() == '>')
            {
                ++position;
                readContent();
                return Ended::element;
            }

            if (position >= end || ! isNameCharacter (position))
                return Ended::element; // a character no start tag may hold ends the element

            position = endOfName (position);
            skipWhiteSpace();

            if (position >= end)
                return Ended::element;

            const auto afterName = here();
            position += characterSize (position);

            if (afterName != '=')
                return Ended::element;

            skipWhiteSpace();

            if (here() != '"' && here() != '\'')
                return Ended::element;

            readQuotedValue();
        }
    }

    void readContent() noexcept
    {
        for (;;)
        {
            const auto beforeWhiteSpace = position;
            skipWhiteSpace();

            if (ranOut)
                return;

            if (here() == '<')
            {
                if (at (position + 1) == '/')
                {
                    // A close tag ends at its first '>', whatever its name; the element it
                    // closes is the innermost one still open.
                    skipPast (">");
                    return;
                }

                if (startsWith (position + 1, "![CDATA["))
                {
                    position += 9;

                    if (! skipPast ("]]>"))
                        return;
                }
                else if (readElement() == Ended::noElement || ranOut)
                {
                    return;
                }

                continue;
            }

            // Text, with the white space before it, up to the next markup.
            position = beforeWhiteSpace;

            for (;;)
            {
                if (position >= end)
                {
                    ranOut = true;
                    return;
                }

                if (startsWith (position, "<!--"))
                {
                    position += 4;

                    if (! skipPast ("-->"))
                        return;

                    continue;
                }

                if (here() == '<')
                    break;

                if (here() == '&')
                {
                    readReference();

                    if (ranOut)
                        return;
                }
                else
                {
                    position += characterSize (position);
                }
            }
        }
    }

    const char* text;
    std::size_t end;
    std::size_t position = 0;
    bool ranOut = false;
};
} // namespace

bool stateBlock::closesRootElement (const char* text, std::size_t length) noexcept
{
    return ParserWalk (text, length).rootElementCloses();
}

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
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    return isSafeText (text, length) && closesRootElement (text, length);
}
} // namespace tarnwick
