// Marks the current thread as a host's audio thread for the lifetime of a guard. Any heap
// allocation or release, mutex lock, condition or semaphore wait, or sleep made on it while
// marked is a real-time fault: the offending call prints its stack to stderr at once (with
// writes that need no heap), and the guard records a test failure when it ends. With
// TARNWICK_RT_ABORT=1 in the environment the call aborts instead, for a debugger.
// The test executables' replaced allocation functions and interposed pthread calls
// (AllocationCounter.cpp) feed it. Test threads only; guards nest.
#pragma once

#include <cstddef>
#include <utility>

namespace testsupport
{
class AudioThreadScope
{
public:
    AudioThreadScope() noexcept;

    /** Records one failure of the current test if a real-time fault happened inside. */
    ~AudioThreadScope();

    AudioThreadScope (const AudioThreadScope&) = delete;
    AudioThreadScope& operator= (const AudioThreadScope&) = delete;

    /** Real-time faults of this thread since the guard began. */
    std::size_t faults() const noexcept;

    /** True while the current thread is marked. */
    static bool isActive() noexcept;

    /** False in thread-sanitizer builds, where only allocations are seen (no locks, waits or
        sleeps). */
    static bool seesBlockingCalls() noexcept;

private:
    std::size_t faultsAtStart = 0;
};

/** Runs `work` (processing calls only) as audio-thread work and returns its result. */
template <typename Work>
decltype (auto) onAudioThread (Work&& work)
{
    AudioThreadScope scope;
    return std::forward<Work> (work)();
}

namespace detail
{
/** Called by the interposed functions on every call; `what` names the call (a literal). */
void noteRealtimeCall (const char* what) noexcept;
} // namespace detail
} // namespace testsupport
