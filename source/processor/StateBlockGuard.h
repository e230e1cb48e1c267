// A look at a saved-state block before the framework's XML parser sees it. That parser descends
// recursively, one level per nested element, and expands entities declared in a document type,
// so a corrupt or hostile block (thousands of nested tags, a self-referencing entity) could
// exhaust the stack of the host's thread. Its UTF-8 reader also accepts over-long and broken
// sequences, in which a '<' (or any other markup character) can hide without a '<' byte, and
// it can step over the text's end behind a cut-off sequence; so only well-formed UTF-8 goes
// on, which the framework's own writer always produces. A processing instruction after the
// first element opening sends that parser into an endless loop, so none may follow it, and a
// hexadecimal character reference left open at the text's end makes it read past the text, so
// every one must be closed.
// Plain functions for the state calls on the message thread; used by TarnwickProcessor's
// setStateInformation.
#pragma once

#include <cstddef>

namespace tarnwick
{
namespace stateBlock
{
/** Most element openings a state text may hold. A saved state has ten; the limit bounds the
    parser's recursion to a few hundred levels, well within any host thread's stack. */
inline constexpr int maxElementOpenings = 256;

/** The 32-bit number that opens every XML state block of the framework ("VC2!"). */
inline constexpr unsigned int magicNumber = 0x21324356u;

/** True when the text may go to the framework's parser: it is well-formed UTF-8 (shortest
    forms, no surrogates, nothing above U+10FFFF, no sequence cut off), holds no document type
    declaration, no processing instruction ("<?") after the first '<' that could open an
    element, no hexadecimal character reference ("&#x") whose digits are not closed by a ';',
    and at most maxElementOpenings '<' that could open an element. The text ends at length
    bytes or at its first zero byte, whichever comes first, as the framework's string does. */
bool isSafeText (const char* text, std::size_t length) noexcept;

/** True when the text's first element (after white space, comments and the declaration) is
    closed within the text: by the "/>" of its start tag or by the close tag that ends its
    content. The framework's parser takes a text that ends inside the start tag, or inside the
    root's close tag, for a complete element, so a block cut off there would be applied as a
    state. Nesting is counted as that parser counts it (a close tag closes the innermost open
    element, whatever its name); quoted attribute values, comments and CDATA sections are
    stepped over. The text ends as in isSafeText. */
bool closesRootElement (const char* text, std::size_t length) noexcept;

/** True when the block has the framework's header (more than 8 bytes, the magic number, a
    positive text length n) and its text, the first min (n, size - 8) bytes after the header,
    is safe to parse and closes its root element. Reads nothing outside the block. */
bool isSafeToUnwrap (const void* data, int sizeInBytes) noexcept;
} // namespace stateBlock
} // namespace tarnwick
