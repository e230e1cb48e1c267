// TapeHistory: the stereo input ring shared by the Classic and Loop engines. Each engine owns
// one; it is sized in the engine's prepare (message/prepare thread) and written and read on
// the audio thread, one stereo sample at a time, without allocating.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarnwick
{
class TapeHistory
{
public:
    /** Allocates `size` slots per channel, all 0.0, and empties the history. On an
        allocation failure the history is left empty (no slots) and the exception propagates. */
    void resize (std::uint64_t size);

    /** Forgets every sample written so far; the arrays keep their contents, since reads of
        samples older than the reset are refused by the validity rule. */
    void reset() noexcept;

    /** Stores one stereo sample at absolute index getWriteCount() and advances the count, so
        the sample just written is the newest one for every following read. */
    void write (float left, float right) noexcept;

    /** Sample of `channel` (0 left, 1 right) with absolute index `index`, or 0.0 when the index
        lies outside the validity window [newest - bufferSize + 1, newest]. */
    float read (int channel, std::int64_t index) const noexcept;

    /** write() of `count` stereo samples in turn. */
    void writeRun (const float* leftIn, const float* rightIn, int count) noexcept;

    /** True when all `count` samples first .. first + count - 1 would pass the validity rule. */
    bool isRunValid (std::int64_t first, int count) const noexcept;

    /** Both channels of the sample `behind` samples older than the newest one (0: the newest),
        under the validity rule of read(); the delayed-signal read of the engines. */
    void readBehind (std::uint64_t behind, float& leftOut, float& rightOut) const noexcept;

    /** Slot of `first` when all `count` samples first .. first + count - 1 are valid and lie in
        one run of the storage (no wrap), else -1: one check for a whole interpolation window. */
    std::int64_t contiguousRunSlot (std::int64_t first, int count) const noexcept;

    /** Both channels of the `count` samples first .. first + count - 1 into leftOut and
        rightOut, each under the validity rule of read() (0.0 outside it), wrap included. */
    void readRun (std::int64_t first, int count, float* leftOut, float* rightOut) const noexcept;

    /** Slot of a valid absolute index (no modulo: valid indices lie within one ring turn). */
    std::uint64_t slotOf (std::int64_t validIndex) const noexcept;

    /** Raw storage of one channel, `getBufferSize()` floats; for contiguous fast paths. */
    const float* channelData (int channel) const noexcept { return channel == 0 ? left.data() : right.data(); }

    /** Absolute index of the next sample to be written. */
    std::uint64_t getWriteCount() const noexcept { return writeCount; }

    /** Slots per channel. */
    std::uint64_t getBufferSize() const noexcept { return bufferSize; }

private:
    std::vector<float> left, right;
    std::uint64_t bufferSize = 0;
    std::uint64_t writeCount = 0;
    std::uint64_t writeSlot = 0; // writeCount mod bufferSize, kept incrementally
};

// The per-sample accessors are inline: they sit on every engine's hot path.
inline void TapeHistory::write (float leftSample, float rightSample) noexcept
{
    if (bufferSize == 0)
        return; // never prepared (or preparation failed): nothing to keep

    left[static_cast<std::size_t> (writeSlot)] = leftSample;
    right[static_cast<std::size_t> (writeSlot)] = rightSample;

    ++writeCount;
    if (++writeSlot == bufferSize)
        writeSlot = 0;
}

inline void TapeHistory::writeRun (const float* leftIn, const float* rightIn, int count) noexcept
{
    if (bufferSize == 0 || count <= 0)
        return;

    // At most two contiguous pieces: up to the end of the ring, then from its start.
    auto slot = writeSlot;
    for (int done = 0; done < count;)
    {
        const auto room = bufferSize - slot;
        const int piece = room < static_cast<std::uint64_t> (count - done) ? static_cast<int> (room) : count - done;
        std::copy_n (leftIn + done, piece, left.data() + slot);
        std::copy_n (rightIn + done, piece, right.data() + slot);
        done += piece;
        slot += static_cast<std::uint64_t> (piece);
        if (slot == bufferSize)
            slot = 0;
    }

    writeSlot = slot;
    writeCount += static_cast<std::uint64_t> (count);
}

inline bool TapeHistory::isRunValid (std::int64_t first, int count) const noexcept
{
    if (first < 0 || count <= 0)
        return false;

    const auto firstIndex = static_cast<std::uint64_t> (first);
    const auto lastIndex = firstIndex + static_cast<std::uint64_t> (count - 1);
    return lastIndex < writeCount && writeCount - firstIndex <= bufferSize;
}

inline std::uint64_t TapeHistory::slotOf (std::int64_t validIndex) const noexcept
{
    const auto behind = writeCount - static_cast<std::uint64_t> (validIndex); // 1 .. bufferSize
    return writeSlot >= behind ? writeSlot - behind : writeSlot + bufferSize - behind;
}

inline void TapeHistory::readBehind (std::uint64_t behind, float& leftOut, float& rightOut) const noexcept
{
    if (behind >= writeCount || behind >= bufferSize)
    {
        leftOut = rightOut = 0.0f;
        return;
    }

    const auto back = behind + 1; // writeSlot is one past the newest sample
    const auto slot = static_cast<std::size_t> (writeSlot >= back ? writeSlot - back : writeSlot + bufferSize - back);
    leftOut = left[slot];
    rightOut = right[slot];
}

inline std::int64_t TapeHistory::contiguousRunSlot (std::int64_t first, int count) const noexcept
{
    // Valid when first >= 0 and the run's distance behind the write position is count .. bufferSize.
    const auto behind = writeCount - static_cast<std::uint64_t> (first);
    const auto runLength = static_cast<std::uint64_t> (count);

    if (first < 0 || bufferSize < runLength || behind - runLength > bufferSize - runLength)
        return -1;

    const auto slot = writeSlot >= behind ? writeSlot - behind : writeSlot + bufferSize - behind;
    return slot + runLength <= bufferSize ? static_cast<std::int64_t> (slot) : -1;
}

inline float TapeHistory::read (int channel, std::int64_t index) const noexcept
{
    if (index < 0)
        return 0.0f;

    const auto i = static_cast<std::uint64_t> (index);
    if (i >= writeCount || writeCount - i > bufferSize)
        return 0.0f;

    const auto slot = static_cast<std::size_t> (slotOf (index));
    return channel == 0 ? left[slot] : right[slot];
}
} // namespace tarnwick
