// TapeHistory: see the header. Slot arithmetic avoids a division per access: the write slot
// advances with a wrap, and every valid index is at most one ring turn behind it.
#include "engines/time/TapeHistory.h"

#include <algorithm>

namespace tarnwick
{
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

void TapeHistory::readRun (std::int64_t first, int count, float* leftOut, float* rightOut) const noexcept
{
    // The valid indices are one interval, oldest .. newest: copy the part of the run inside it
    // slot by slot, and silence around it.
    const auto newest = static_cast<std::int64_t> (writeCount) - 1;
    const auto oldest = std::max<std::int64_t> (0, newest + 1 - static_cast<std::int64_t> (bufferSize));
    const auto from = static_cast<int> (std::clamp<std::int64_t> (oldest - first, 0, count));
    const auto to = static_cast<int> (std::clamp<std::int64_t> (newest - first + 1, 0, count));

    for (int k = 0; k < count; ++k)
        leftOut[k] = rightOut[k] = 0.0f;

    if (from >= to)
        return;

    auto slot = static_cast<std::size_t> (slotOf (first + from));

    for (int k = from; k < to; ++k)
    {
        leftOut[k] = left[slot];
        rightOut[k] = right[slot];

        if (++slot == bufferSize)
            slot = 0;
    }
}
} // namespace tarnwick
