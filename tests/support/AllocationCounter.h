// Counts heap allocations and lock calls made by one thread while a guard is alive.
// The test executables replace the global allocation functions (or hook into a sanitizer's
// allocator) and interpose the pthread locking calls (not under ThreadSanitizer), so any
// allocation or lock on a watched thread (the audio thread in a test) is seen, whether it
// comes from our code, the framework or the standard library. AudioThreadScope.h turns the
// same calls into test failures.
#pragma once

#include <cstddef>

namespace testsupport
{
class ScopedAllocationWatch
{
public:
    ScopedAllocationWatch() noexcept;
    ~ScopedAllocationWatch() noexcept;

    ScopedAllocationWatch (const ScopedAllocationWatch&) = delete;
    ScopedAllocationWatch& operator= (const ScopedAllocationWatch&) = delete;

    std::size_t allocations() const noexcept { return allocationCount; }
    std::size_t locks() const noexcept { return lockCount; }

    // Called by the replaced functions; not for tests.
    void noteAllocation() noexcept { ++allocationCount; }
    void noteLock() noexcept { ++lockCount; }

private:
    std::size_t allocationCount = 0;
    std::size_t lockCount = 0;
    ScopedAllocationWatch* previous = nullptr;
};
} // namespace testsupport
