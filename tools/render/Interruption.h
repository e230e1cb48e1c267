// Interruption: what tarnwick-render does when a signal (Ctrl-C, SIGTERM, SIGHUP) ends it: it
// removes the temporary files of the outputs still being written, ends an open progress line,
// says that nothing was written and exits with 128 + the signal number. The handler only calls
// unlink(), write() and _exit(), which are safe there. Main thread, apart from the handler.
#pragma once

#include <string>

namespace tarnwick
{
namespace Interruption
{
/** Installs the handlers; call once from main. */
void install();

/** Registers a temporary file for removal on a signal; returns its slot, or -1 when full. */
int registerPending (const std::string& path);

/** Takes a temporary file off the list (it was removed or renamed into place). */
void unregisterPending (int slot);

/** Told by the progress bar whether its line is open (the cursor sits at its end). */
void setProgressLineOpen (bool open);

/** Counts an output renamed into place: an interruption after it no longer says that
    nothing was written. */
void noteCommitted();

/** Holds the handled signals back while it lives, so that a group of outputs is renamed into
    place as a whole or not at all; a signal that arrived meanwhile acts on destruction. */
class Deferral
{
public:
    Deferral();
    ~Deferral();
    Deferral (const Deferral&) = delete;
    Deferral& operator= (const Deferral&) = delete;
};
} // namespace Interruption
} // namespace tarnwick
