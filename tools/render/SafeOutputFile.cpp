#include "SafeOutputFile.h"

#include "DescriptorOutputStream.h"
#include "Interruption.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick
{
namespace
{
/** ".NAME.partial.EXT", then ".NAME.partial2.EXT" and up while those are taken. */
std::string temporaryName (const juce::File& target, int number)
{
    const auto prefix = "." + target.getFileNameWithoutExtension().toStdString() + ".partial";
    return prefix + (number > 1 ? std::to_string (number) : std::string()) + target.getFileExtension().toStdString();
}

/** True when `name` is one of the temporary names of `target`. */
bool isTemporaryNameOf (const juce::File& target, const std::string& name)
{
    const auto prefix = "." + target.getFileNameWithoutExtension().toStdString() + ".partial";
    const auto extension = target.getFileExtension().toStdString();

    if (name.size() < prefix.size() + extension.size() || name.compare (0, prefix.size(), prefix) != 0
        || name.compare (name.size() - extension.size(), extension.size(), extension) != 0)
        return false;

    const auto number = name.substr (prefix.size(), name.size() - prefix.size() - extension.size());

    if (number.empty())
        return true;

    // A number from 2 up, written without leading zeros.
    if (number.size() > 9 || number.front() == '0')
        return false;

    for (const auto c : number)
        if (c < '0' || c > '9')
            return false;

    return std::stoi (number) >= 2;
}
} // namespace

SafeOutputFile::SafeOutputFile (const juce::File& targetFile)
    : target (targetFile)
{
    removeLeftovers (target);

    // A signal between the file's creation and its registration would leave it behind: it
    // waits until the file is registered, and then removes it.
    const Interruption::Deferral untilRegistered;

    // Hidden and beside the target, so the rename stays within one file system. O_EXCL never
    // follows a link or reuses a file that is there.
    for (int number = 1; number < 1000; ++number)
    {
        temporary = target.getSiblingFile (temporaryName (target, number));
        descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor >= 0 || errno != EEXIST)
            break;
    }

    if (descriptor < 0)
    {
        createError = errno;
        return;
    }

    // The lock tells later renders that this file is not a leftover; it ends with the process.
    ::flock (descriptor, LOCK_EX | LOCK_NB);
    pendingSlot = Interruption::registerPending (temporary.getFullPathName().toStdString());
}

SafeOutputFile::~SafeOutputFile()
{
    if (descriptor >= 0 && ! committed)
        ::unlink (temporary.getFullPathName().toRawUTF8());

    Interruption::unregisterPending (pendingSlot);

    if (descriptor >= 0)
        ::close (descriptor);
}

std::unique_ptr<juce::OutputStream> SafeOutputFile::createStream()
{
    if (descriptor < 0)
        return nullptr;

    if (::lseek (descriptor, 0, SEEK_SET) < 0 || ::ftruncate (descriptor, 0) != 0)
    {
        if (writeError == 0)
            writeError = errno;

        return nullptr;
    }

    return std::make_unique<DescriptorOutputStream> (descriptor, writeError);
}

bool SafeOutputFile::commit (int& errorNumber)
{
    errorNumber = writeError;

    // Some file systems report a full disk only when the data reaches storage.
    if (errorNumber == 0 && ::fsync (descriptor) != 0 && errno != EINVAL)
        errorNumber = errno;

    if (errorNumber == 0 && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        errorNumber = errno;

    if (errorNumber != 0)
        return false;

    committed = true;
    Interruption::unregisterPending (pendingSlot);
    Interruption::noteCommitted();
    pendingSlot = -1;
    return true;
}

int SafeOutputFile::removeLeftovers (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();

        if (! isTemporaryNameOf (target, file.getFileName().toStdString()))
            continue;

        const auto& path = file.getFullPathName();
        const auto fd = ::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            continue;

        struct stat info
        {
        };

        // A live render holds its lock; a killed one's lock ended with it.
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && ::flock (fd, LOCK_EX | LOCK_NB) == 0
            && ::unlink (path.toRawUTF8()) == 0)
            ++removed;

        ::close (fd);
    }

    return removed;
}

std::string SafeOutputFile::reason (int errorNumber)
{
    switch (errorNumber)
    {
        case ENOENT:
        case ENOTDIR:
            return "no such directory";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "read-only file system";
        case ENOSPC:
            return "no space left on device";
        case EDQUOT:
            return "disk quota exceeded";
        case EFBIG:
            return "file too large";
        default:
            break;
    }

    std::string text = std::strerror (errorNumber);

    if (! text.empty())
        text[0] = static_cast<char> (std::tolower (static_cast<unsigned char> (text[0])));

    return text;
}
} // namespace tarnwick
