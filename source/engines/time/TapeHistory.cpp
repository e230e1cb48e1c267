// TapeHistory: see the header. Slot arithmetic avoids a division per access: the write slot
// advances with a wrap, and every valid index is at most one ring turn behind it.
#include "engines/time/TapeHistory.h"

void TapeHistory::resize (std::uint64_t size)
{
    // Release first, so a failed allocation leaves an empty, harmless history behind.
    left = {};
    right = {};
    bufferSize = 0;
    writeCount = 0;
    writeSlot = 0;

    left.assign (static_cast<std::size_t> (size), 0.0f);
    right.assign (static_cast<std::size_t> (size), 0.0f);
    bufferSize = size;
}

void TapeHistory::reset() noexcept
{
    writeCount = 0;
    writeSlot = 0;
}

