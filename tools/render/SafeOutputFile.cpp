#include "SafeOutputFile.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace
{
// Paths the signal handler may remove: fixed storage, touched by the handler only through
// unlink(), which is safe to call there.
constexpr int maxPending = 8;
constexpr std::size_t maxPath = 4096;
char pendingPaths[maxPending][maxPath] {};
volatile std::sig_atomic_t pendingUsed[maxPending] {};

int registerPending (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= maxPath)
        return -1;

    for (int i = 0; i < maxPending; ++i)
    {
        if (pendingUsed[i] == 0)
        {
            std::memcpy (pendingPaths[i], path.c_str(), path.size() + 1);
            pendingUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

void unregisterPending (int slot)
{
    if (slot >= 0)
        pendingUsed[slot] = 0;
}

extern "C" void removePendingAndExit (int signalNumber)
{
    for (int i = 0; i < maxPending; ++i)
        if (pendingUsed[i] != 0)
            ::unlink (pendingPaths[i]);
    ::_exit (128 + signalNumber);
}
} // namespace

SafeOutputFile::SafeOutputFile (const juce::File& targetFile)
    : target (targetFile)
{
    // Hidden and beside the target, so the rename stays within one file system.
    temporary = target.getSiblingFile ("." + target.getFileNameWithoutExtension() + ".partial"
                                       + target.getFileExtension())
                    .getNonexistentSibling (false);
    pendingSlot = registerPending (temporary);

    // Never creates directories: a target in a missing folder is refused, not invented.
    if (target.getParentDirectory().isDirectory())
        temporary.create();
}

SafeOutputFile::~SafeOutputFile()
{
    if (! committed)
        temporary.deleteFile();
    unregisterPending (pendingSlot);
}

std::unique_ptr<juce::FileOutputStream> SafeOutputFile::createStream() const
{
    auto stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (stream->failedToOpen())
        return nullptr;
    stream->setPosition (0);
    stream->truncate();
    return stream;
}

bool SafeOutputFile::commit (std::string& error)
{
    std::error_code code;
    std::filesystem::rename (temporary.getFullPathName().toStdString(), target.getFullPathName().toStdString(), code);

    if (code)
    {
        error = target.getFullPathName().toStdString() + ": cannot write (" + code.message() + ")";
        return false;
    }

    committed = true;
    unregisterPending (pendingSlot);
    pendingSlot = -1;
    return true;
}

void SafeOutputFile::removeLeftoversOnSignal()
{
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, removePendingAndExit);
}
