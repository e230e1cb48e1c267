// SafeOutputFile: writes a file the way the renderer promises: into a hidden temporary file
// beside the target, renamed over the target only on commit(). A failed render deletes the
// temporary file and never touches an existing target; an interrupted one (Ctrl-C, kill)
// removes it from the signal handler. Main thread; one object per file being written.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

class SafeOutputFile
{
public:
    explicit SafeOutputFile (const juce::File& target);
    ~SafeOutputFile();

    /** The file to write into; it exists (empty) once constructed. */
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    /** False when the temporary file could not be created (no such directory, no access). */
    bool isReady() const { return temporary.existsAsFile(); }

    /** A stream over the temporary file, or null when it cannot be opened. */
    std::unique_ptr<juce::FileOutputStream> createStream() const;

    /** Renames the temporary file over the target (replacing it atomically where the system
        allows). False with a message when that fails. */
    bool commit (std::string& error);

    /** Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every temporary file still
        pending, then end the program with 128 + the signal number. Call once from main. */
    static void removeLeftoversOnSignal();

private:
    juce::File target;
    juce::File temporary;
    int pendingSlot = -1;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (SafeOutputFile)
};
