#include "AudioThreadScope.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The guard must catch every kind of call it claims to, on its own thread only, or every
// "processes audio in real time" claim of the suite is void.
namespace
{
using testsupport::AudioThreadScope;

/** Keeps the optimiser from leaving out an allocation that nothing reads. */
void keep (const void* p) { asm volatile(""
                                         :
                                         : "r"(p)
                                         : "memory"); }

void allocateInside()
{
    AudioThreadScope scope;
    auto p = std::make_unique<int> (1);
    keep (p.get());
}

void mallocAndFreeInside()
{
    void* p = std::malloc (16);
    keep (p);
    AudioThreadScope scope;
    std::free (p);
}

void lockInside()
{
    static std::mutex m;
    AudioThreadScope scope;
    std::lock_guard<std::mutex> guard (m);
}

void waitInside()
{
    static std::mutex m;
    static std::condition_variable c;
    std::unique_lock<std::mutex> lock (m);
    AudioThreadScope scope;
    c.wait_for (lock, std::chrono::microseconds (1));
}

void sleepInside()
{
    AudioThreadScope scope;
    std::this_thread::sleep_for (std::chrono::microseconds (1));
}

void nestedAllocation()
{
    AudioThreadScope outer;
    {
        AudioThreadScope inner;
        std::vector<float> v (8);
        keep (v.data());
    }
    std::vector<float> w (8);
    keep (w.data());
}
} // namespace

TEST (AudioThreadScope, FailsTheTestForEveryKindOfRealTimeFault)
{
    EXPECT_NONFATAL_FAILURE (allocateInside(), "real-time fault");
    EXPECT_NONFATAL_FAILURE (mallocAndFreeInside(), "free");
    EXPECT_NONFATAL_FAILURE (nestedAllocation(), "real-time fault(s)"); // one report for both

    // The thread sanitizer keeps the locks, waits and sleeps to itself (see AllocationCounter.cpp).
    if (testsupport::AudioThreadScope::seesBlockingCalls())
    {
        EXPECT_NONFATAL_FAILURE (lockInside(), "pthread_mutex_lock");
        EXPECT_NONFATAL_FAILURE (waitInside(), "real-time fault");
        EXPECT_NONFATAL_FAILURE (sleepInside(), "nanosleep");
    }
}

TEST (AudioThreadScope, CountsNothingForPlainWorkOrOtherThreads)
{
    float buffer[64] = {};
    std::size_t seen = 0;
    {
        AudioThreadScope scope;
        for (int i = 0; i < 64; ++i)
            buffer[i] = static_cast<float> (i) * 0.25f;
        seen = scope.faults();
    }
    EXPECT_EQ (seen, 0u);
    EXPECT_FALSE (AudioThreadScope::isActive());

    // A marked thread does not mark another.
    bool otherMarked = true;
    std::thread other ([&] { otherMarked = AudioThreadScope::isActive(); std::vector<int> v (10); });
    {
        AudioThreadScope scope;
        // Nothing here: starting and joining the thread are the test's own work.
    }
    other.join();
    EXPECT_FALSE (otherMarked);

    const auto value = testsupport::onAudioThread ([&] { return buffer[63] * 2.0f; });
    EXPECT_FLOAT_EQ (value, 31.5f);
}
