/*
 * Collects small writes in a 64 KiB buffer and hands them to the descriptor in larger pieces. The
 * shared error slot doubles as state: once it is non-zero, write(), flushBuffer() and
 * setPosition() refuse further work, so later calls cannot hide the first failure.
 */
#include "DescriptorOutputStream.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tarnwick
{
namespace
{
constexpr std::size_t bufferSize = 1 << 16;
}

DescriptorOutputStream::DescriptorOutputStream (int fd, int& firstError)
    : descriptor (fd), error (firstError), buffer (bufferSize)
{
    const auto offset = ::lseek (descriptor, 0, SEEK_CUR);

    if (offset < 0)
        fail (errno);
    else
        bufferStart = static_cast<juce::int64> (offset);
}

// A failure here shows only in the error slot, so the owner has to read it after the stream is
// destroyed.
DescriptorOutputStream::~DescriptorOutputStream() { flushBuffer(); }

void DescriptorOutputStream::fail (int errorNumber)
{
    // Zero means no failure, so an unknown error is stored as EIO.
    if (error == 0)
        error = errorNumber != 0 ? errorNumber : EIO;
}

bool DescriptorOutputStream::writeOut (const char* data, std::size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, data, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            fail (written < 0 ? errno : ENOSPC);
            return false;
        }

        data += written;
        numBytes -= static_cast<std::size_t> (written);
        bufferStart += written;
    }

    return true;
}

bool DescriptorOutputStream::flushBuffer()
{
    if (! isOk())
        return false;

    const auto count = buffered;
    buffered = 0;
    return writeOut (buffer.data(), count);
}

void DescriptorOutputStream::flush() { flushBuffer(); }

bool DescriptorOutputStream::setPosition (juce::int64 newPosition)
{
    // Pending bytes belong at the old offset and must go out before the seek.
    if (! flushBuffer())
        return false;

    if (::lseek (descriptor, static_cast<off_t> (newPosition), SEEK_SET) < 0)
    {
        fail (errno);
        return false;
    }

    bufferStart = newPosition;
    return true;
}

juce::int64 DescriptorOutputStream::getPosition() { return bufferStart + static_cast<juce::int64> (buffered); }

bool DescriptorOutputStream::write (const void* data, std::size_t numBytes)
{
    if (! isOk())
        return false;

    const auto* bytes = static_cast<const char*> (data);

    // With 60000 bytes held, 10000 more exceed 65536: the buffer is flushed and the new bytes are
    // copied to its start.
    if (buffered + numBytes > buffer.size())
    {
        if (! flushBuffer())
            return false;

        if (numBytes >= buffer.size())
            return writeOut (bytes, numBytes);
    }

    std::memcpy (buffer.data() + buffered, bytes, numBytes);
    buffered += numBytes;
    return true;
}
} // namespace tarnwick
