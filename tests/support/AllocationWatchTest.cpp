#include "AllocationCounter.h"
#include "AudioThreadScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The watch itself must see what it claims to see, or every "allocates nothing" test is void.
TEST (AllocationWatch, SeesAllocationsAndLocksOfItsOwnThreadOnly)
{
    std::mutex m;
    testsupport::ScopedAllocationWatch watch;

    auto p = std::make_unique<int> (3);
    std::vector<float> v (100);
    // Read by nothing, so clang would leave both allocations out: kept visibly alive.
    asm volatile(""
                 :
                 : "r"(p.get()), "r"(v.data())
                 : "memory");
    {
        std::lock_guard<std::mutex> guard (m);
    }

    std::thread other ([] { std::vector<int> elsewhere (10); });
    other.join(); // starting a thread allocates on this thread too

    EXPECT_GE (watch.allocations(), 2u);
    if (testsupport::AudioThreadScope::seesBlockingCalls()) // the thread sanitizer keeps locks to itself
    {
        EXPECT_GE (watch.locks(), 1u);
    }
}

TEST (AllocationWatch, CountsNothingForPlainArithmetic)
{
    float buffer[64] = {};
    testsupport::ScopedAllocationWatch watch;

    for (int i = 0; i < 64; ++i)
        buffer[i] = static_cast<float> (i) * 0.5f;

    EXPECT_EQ (watch.allocations(), 0u);
    EXPECT_EQ (watch.locks(), 0u);
    EXPECT_FLOAT_EQ (buffer[63], 31.5f);
}
