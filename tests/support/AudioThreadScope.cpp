#include "AudioThreadScope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TARNWICK_SANITIZER_STACKS 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TARNWICK_SANITIZER_STACKS 1
#endif

#if TARNWICK_SANITIZER_STACKS
 #include <sanitizer/common_interface_defs.h>
#endif

namespace
{
// Plain thread-locals (no constructors), so reading them never allocates or locks.
struct ThreadState
{
    int depth;                 // nested guards alive on this thread
    bool reporting;            // inside a report: its own calls are not faults
    std::size_t faults;        // faults of this thread, ever
    std::size_t stacksPrinted; // stacks printed for the outermost guard
    const char* firstFault;    // first fault of the outermost guard
};

thread_local ThreadState state;

constexpr std::size_t maxStacksPerGuard = 4;

bool abortOnFault = false;

// The first backtrace loads the unwinder, which allocates: done once before any test runs.
// The switch to abort is read here too, as getenv is not for the middle of a fault.
const bool preparedAtStart = [] {
    void* frames[4];
    backtrace (frames, 4);
    const char* value = std::getenv ("TARNWICK_RT_ABORT");
    abortOnFault = value != nullptr && value[0] == '1';
    return true;
}();

void writeText (const char* text) noexcept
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

void printStack() noexcept
{
#if TARNWICK_SANITIZER_STACKS
    __sanitizer_print_stack_trace(); // symbolised, and the runtime's own allocator only
#else
    void* frames[64];
    const int count = backtrace (frames, 64);
    backtrace_symbols_fd (frames, count, STDERR_FILENO); // writes without malloc
#endif
}
} // namespace

namespace testsupport
{
AudioThreadScope::AudioThreadScope() noexcept : faultsAtStart (state.faults)
{
    (void) preparedAtStart;

    if (state.depth++ == 0)
    {
        state.stacksPrinted = 0;
        state.firstFault = nullptr;
    }
}

AudioThreadScope::~AudioThreadScope()
{
    const auto found = faults();

    // Only the outermost guard reports, once for everything inside it; the report itself
    // allocates, so it is made with the thread already unmarked.
    if (--state.depth > 0 || found == 0)
        return;

    ADD_FAILURE() << found << " real-time fault(s) on the audio thread, the first a call of "
                  << (state.firstFault != nullptr ? state.firstFault : "?")
                  << " (stacks above, on stderr)";
}

std::size_t AudioThreadScope::faults() const noexcept { return state.faults - faultsAtStart; }

bool AudioThreadScope::isActive() noexcept { return state.depth > 0; }

namespace detail
{
void noteRealtimeCall (const char* what) noexcept
{
    if (state.depth <= 0 || state.reporting)
        return;

    state.reporting = true;
    ++state.faults;

    if (state.firstFault == nullptr)
        state.firstFault = what;

    if (state.stacksPrinted < maxStacksPerGuard || abortOnFault)
    {
        ++state.stacksPrinted;
        writeText ("\n*** real-time fault: ");
        writeText (what);
        writeText (" on the audio thread, at\n");
        printStack();
    }

    if (abortOnFault)
        std::abort();

    state.reporting = false;
}
} // namespace detail
} // namespace testsupport
