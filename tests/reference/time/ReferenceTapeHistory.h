// ReferenceTapeHistory: the plainest possible stereo history ring, for the reference engines
// of the test suite: slot = index mod size, and the validity rule checked on every read.
// Test code only; single-threaded.
#pragma once

#include <cstdint>
#include <vector>

namespace reference
{
class ReferenceTapeHistory
{
public:
    /** `size` zeroed slots per channel, nothing written yet. */
    void resize (std::uint64_t size)
    {
        data[0].assign (static_cast<std::size_t> (size), 0.0f);
        data[1].assign (static_cast<std::size_t> (size), 0.0f);
        bufferSize = size;
        writeCount = 0;
    }

    void reset() { writeCount = 0; }

    /** Stores the sample with absolute index writeCount, which becomes the newest one. */
    void write (float left, float right)
    {
        const auto slot = static_cast<std::size_t> (writeCount % bufferSize);
        data[0][slot] = left;
        data[1][slot] = right;
        ++writeCount;
    }

    /** Sample `index` of `channel`, with n the newest index: stored when 0 <= index <= n and
        n - index < bufferSize, else 0. */
    float read (int channel, std::int64_t index) const
    {
        const auto n = newest();
        if (index < 0 || index > n || n - index >= static_cast<std::int64_t> (bufferSize))
            return 0.0f;

        return data[channel][static_cast<std::size_t> (static_cast<std::uint64_t> (index) % bufferSize)];
    }

    /** Index of the newest sample written (-1 before the first). */
    std::int64_t newest() const { return static_cast<std::int64_t> (writeCount) - 1; }

    std::uint64_t size() const { return bufferSize; }

private:
    std::vector<float> data[2];
    std::uint64_t bufferSize = 0;
    std::uint64_t writeCount = 0;
};
} // namespace reference
