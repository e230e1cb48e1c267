// DescriptorOutputStream: a buffered output stream over a POSIX file descriptor that keeps the
// error number of the first write, seek or flush that failed, so that a full disk or a
// read-only file system is reported as what it is. It borrows the descriptor and an error slot
// from its owner (SafeOutputFile), both of which outlive it. Main thread.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace tarnwick
{
class DescriptorOutputStream final : public juce::OutputStream
{
public:
    /** Writes to `descriptor` from its current offset; `firstError` receives the errno of the
        first failure and is never overwritten once set. */
    DescriptorOutputStream (int descriptor, int& firstError);
    ~DescriptorOutputStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, std::size_t numBytes) override;

    /** True while nothing has failed. */
    bool isOk() const noexcept { return error == 0; }

private:
    bool writeOut (const char* data, std::size_t numBytes);
    bool flushBuffer();
    void fail (int errorNumber);

    int descriptor;
    int& error;
    std::vector<char> buffer;
    std::size_t buffered = 0;
    juce::int64 bufferStart = 0; // file offset of buffer[0]

    JUCE_DECLARE_NON_COPYABLE (DescriptorOutputStream)
};
} // namespace tarnwick
