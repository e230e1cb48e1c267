/*
 * Keeps a fixed table of temporary paths that a signal handler can clear away without allocating.
 * registerPending fills a slot and unregisterPending frees it; the handler unlinks each used slot,
 * prints one line and ends the process. While a Deferral lives, the handler just records the
 * signal, and the Deferral's destructor then runs the same removal.
 */
#include "Interruption.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace tarnwick
{
namespace
{
// Fixed storage, read by the handler.
constexpr int maxPending = 8;
constexpr std::size_t maxPath = 4096;
char pendingPaths[maxPending][maxPath] {};
volatile std::sig_atomic_t pendingUsed[maxPending] {};
volatile std::sig_atomic_t progressLineOpen = 0;
volatile std::sig_atomic_t committedOutputs = 0;

// A signal that arrives while outputs are being renamed into place (on whichever thread the
// system delivers it) waits for the renames: atomics, lock-free, safe in a handler.
std::atomic<int> deferring { 0 };
std::atomic<int> deferredSignal { 0 };
static_assert (std::atomic<int>::is_always_lock_free);

constexpr int handledSignals[] = { SIGINT, SIGTERM, SIGHUP };

void writeText (const char* text)
{
    auto length = std::strlen (text);

    while (length > 0)
    {
        const auto written = ::write (STDERR_FILENO, text, length);

        if (written <= 0)
            return;

        text += written;
        length -= static_cast<std::size_t> (written);
    }
}

// SIGINT, number 2, therefore ends the program with exit code 130.
extern "C" void removePendingAndExit (int signalNumber)
{
    if (deferring.load() != 0)
    {
        deferredSignal.store (signalNumber);
        return;
    }

    for (int i = 0; i < maxPending; ++i)
        if (pendingUsed[i] != 0)
            ::unlink (pendingPaths[i]);

    if (progressLineOpen != 0)
        writeText ("\n");

    writeText (committedOutputs == 0 ? "tarnwick-render: interrupted, nothing was written\n"
                                     : "tarnwick-render: interrupted; only the files finished before it were written\n");
    ::_exit (128 + signalNumber);
}

} // namespace

void Interruption::install()
{
    for (const auto signalNumber : handledSignals)
        std::signal (signalNumber, removePendingAndExit);
}

int Interruption::registerPending (const std::string& path)
{
    // The terminating zero needs a byte too, so the longest path that fits has 4095 bytes.
    if (path.size() >= maxPath)
        return -1;

    for (int i = 0; i < maxPending; ++i)
    {
        if (pendingUsed[i] == 0)
        {
            // Copy first, mark second: the handler reads a slot's path as soon as the slot is
            // marked used.
            std::memcpy (pendingPaths[i], path.c_str(), path.size() + 1);
            pendingUsed[i] = 1;
            return i;
        }
    }

    return -1;
}

void Interruption::unregisterPending (int slot)
{
    if (slot >= 0 && slot < maxPending)
        pendingUsed[slot] = 0;
}

void Interruption::setProgressLineOpen (bool open) { progressLineOpen = open ? 1 : 0; }

void Interruption::noteCommitted() { committedOutputs = 1; }

// A flag, not a count: with two Deferrals alive, the first to end would lift the hold for both.
Interruption::Deferral::Deferral() { deferring.store (1); }

Interruption::Deferral::~Deferral()
{
    // Cleared before the recorded signal is replayed, or removePendingAndExit would just record it
    // again and return.
    deferring.store (0);

    if (const auto signalNumber = deferredSignal.exchange (0); signalNumber != 0)
        removePendingAndExit (signalNumber);
}
} // namespace tarnwick
