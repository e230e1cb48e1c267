// SafeOutputFile: writes a file the way the renderer promises: into a hidden temporary file
// beside the target (".NAME.partial.EXT"), renamed over the target only on commit(). A failed
// render deletes the temporary file and never touches an existing target; an interrupted one
// (Ctrl-C, SIGTERM) removes it from the signal handler (Interruption). A render killed outright
// (SIGKILL, a crash) cannot, so the next render of the same target removes such leftovers:
// every live render holds a lock on its temporary file, and only unlocked ones are removed.
// Failures keep the system's error number, for messages that say why. Main thread; one object
// per file being written.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace tarnwick
{
class SafeOutputFile
{
public:
    /** Removes the target's leftovers, then creates and locks the temporary file (never a
        directory: a target in a missing folder is refused, not invented). */
    explicit SafeOutputFile (const juce::File& target);
    ~SafeOutputFile();

    /** The file being written. */
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    /** False when the temporary file could not be created; getCreateError() says why. */
    bool isReady() const noexcept { return descriptor >= 0; }
    int getCreateError() const noexcept { return createError; }

    /** A stream over the temporary file from its start (emptied first), or null when the file
        is not ready. It must not outlive this object. A failing write is kept: see
        getWriteError(). */
    std::unique_ptr<juce::OutputStream> createStream();

    /** The error number of the first write that failed, 0 when none did. */
    int getWriteError() const noexcept { return writeError; }

    /** Flushes the file to storage and renames it over the target (replacing it atomically
        where the system allows). False with the error number when that fails. */
    bool commit (int& errorNumber);

    /** Hidden temporary files of `target` left by renders that were killed: named as this
        class names them for the same target, regular files, held by no running render. They
        are removed; returns how many were. */
    static int removeLeftovers (const juce::File& target);

    /** A readable reason for an error number: "no such directory", "permission denied",
        "read-only file system", "no space left on device", or the system's own text. */
    static std::string reason (int errorNumber);

private:
    juce::File target;
    juce::File temporary;
    int descriptor = -1;
    int createError = 0;
    int writeError = 0;
    int pendingSlot = -1;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (SafeOutputFile)
};
} // namespace tarnwick
