#include "Interruption.h"

#include <csignal>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

namespace
{
// Fixed storage, read by the handler.
constexpr int maxPending = 8;
constexpr std::size_t maxPath = 4096;
char pendingPaths[maxPending][maxPath] {};
volatile std::sig_atomic_t pendingUsed[maxPending] {};
volatile std::sig_atomic_t progressLineOpen = 0;
volatile std::sig_atomic_t committedOutputs = 0;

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

extern "C" void removePendingAndExit (int signalNumber)
{
    for (int i = 0; i < maxPending; ++i)
        if (pendingUsed[i] != 0)
            ::unlink (pendingPaths[i]);

    if (progressLineOpen != 0)
        writeText ("\n");

    writeText (committedOutputs == 0 ? "tarnwick-render: interrupted, nothing was written\n"
                                     : "tarnwick-render: interrupted; only the files finished before it were written\n");
    ::_exit (128 + signalNumber);
}

sigset_t handledSet()
{
    sigset_t set;
    sigemptyset (&set);

    for (const auto signalNumber : handledSignals)
        sigaddset (&set, signalNumber);

    return set;
}
} // namespace

void Interruption::install()
{
    for (const auto signalNumber : handledSignals)
        std::signal (signalNumber, removePendingAndExit);
}

int Interruption::registerPending (const std::string& path)
{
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

void Interruption::unregisterPending (int slot)
{
    if (slot >= 0 && slot < maxPending)
        pendingUsed[slot] = 0;
}

void Interruption::setProgressLineOpen (bool open) { progressLineOpen = open ? 1 : 0; }

void Interruption::noteCommitted() { committedOutputs = 1; }

Interruption::Deferral::Deferral()
{
    const auto set = handledSet();
    blocked = pthread_sigmask (SIG_BLOCK, &set, nullptr) == 0;
}

Interruption::Deferral::~Deferral()
{
    if (! blocked)
        return;

    const auto set = handledSet();
    pthread_sigmask (SIG_UNBLOCK, &set, nullptr);
}
