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

void TapeHistory::write (float leftSample, float rightSample) noexcept
{
    if (bufferSize == 0)
        return; // never prepared (or preparation failed): nothing to keep

    left[static_cast<std::size_t> (writeSlot)] = leftSample;
    right[static_cast<std::size_t> (writeSlot)] = rightSample;

    ++writeCount;
    if (++writeSlot == bufferSize)
        writeSlot = 0;
}

bool TapeHistory::isRunValid (std::int64_t first, int count) const noexcept
{
    if (first < 0 || count <= 0)
        return false;

    const auto firstIndex = static_cast<std::uint64_t> (first);
    const auto lastIndex = firstIndex + static_cast<std::uint64_t> (count - 1);
    return lastIndex < writeCount && writeCount - firstIndex <= bufferSize;
}

std::uint64_t TapeHistory::slotOf (std::int64_t validIndex) const noexcept
{
    const auto behind = writeCount - static_cast<std::uint64_t> (validIndex); // 1 .. bufferSize
    return writeSlot >= behind ? writeSlot - behind : writeSlot + bufferSize - behind;
}

float TapeHistory::read (int channel, std::int64_t index) const noexcept
{
    if (index < 0)
        return 0.0f;

    const auto i = static_cast<std::uint64_t> (index);
    if (i >= writeCount || writeCount - i > bufferSize)
        return 0.0f;

    const auto slot = static_cast<std::size_t> (slotOf (index));
    return channel == 0 ? left[slot] : right[slot];
}
