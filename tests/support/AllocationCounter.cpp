// The test executables' side of the allocation watch and the audio-thread guard: replaces the
// allocation functions (or, in sanitizer builds, hooks into the sanitizer's allocator, which
// must stay in charge of the heap) and interposes the pthread lock and wait calls, the
// semaphores and the sleeps. Each call is counted for a live ScopedAllocationWatch of its
// thread and reported to a live AudioThreadScope. Linked into every test executable.
#include "AllocationCounter.h"
#include "AudioThreadScope.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  // The test for __has_feature stands in an #if of its own, because a compiler without it could
  // not parse the inner condition.
  #define TARNWICK_SANITIZER_ALLOCATOR 1
 #endif
 #if __has_feature(thread_sanitizer)
  // Kept apart from the allocator switch: ThreadSanitizer also removes the lock wrappers, while
  // the other sanitizers change only how allocations are seen.
  #define TARNWICK_THREAD_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // For compilers that announce sanitizers by predefined macros. Should both branches apply,
 // repeating the same definition is legal.
 #define TARNWICK_SANITIZER_ALLOCATOR 1
#endif
#if defined(__SANITIZE_THREAD__)
 #define TARNWICK_THREAD_SANITIZER 1
#endif

#if TARNWICK_SANITIZER_ALLOCATOR
 #include <sanitizer/allocator_interface.h>
#endif

namespace
{
// The innermost live watch of this thread. A constant-initialised plain pointer needs no
// constructor, so the allocation functions can read it at any time, even before main.
thread_local testsupport::ScopedAllocationWatch* activeWatch = nullptr;

void noteAllocation (const char* what) noexcept
{
    // Only the innermost watch counts: an outer one stands still while a nested one lives, and
    // receives nothing from it afterwards.
    if (activeWatch != nullptr)
        activeWatch->noteAllocation();

    // Does nothing unless an AudioThreadScope is alive here, and ignores calls made while a fault
    // is being reported. The scope keeps the pointer to the first name, so pass string literals.
    testsupport::detail::noteRealtimeCall (what);
}

// Releasing nothing is no heap work (a moved-from container's destructor does it).
void noteRelease (const char* what, const volatile void* p) noexcept
{
    // Releases are reported to the audio-thread guard but not added to the watch, whose
    // allocations() therefore excludes frees.
    if (p != nullptr)
        testsupport::detail::noteRealtimeCall (what);
}

// Unused under ThreadSanitizer, where the wrappers that call it are left out.
[[maybe_unused]] void noteLock (const char* what) noexcept
{
    if (activeWatch != nullptr)
        activeWatch->noteLock();

    testsupport::detail::noteRealtimeCall (what);
}
} // namespace

namespace testsupport
{
// The initialiser saves the outer watch before the body replaces it. Watches thus form a stack
// through previous, and must end on the thread that made them, in reverse order.
ScopedAllocationWatch::ScopedAllocationWatch() noexcept : previous (activeWatch) { activeWatch = this; }

ScopedAllocationWatch::~ScopedAllocationWatch() noexcept { activeWatch = previous; }

// Lets a test skip its expectations about locks where the wrappers below are not built, as
// AllocationWatchTest does.
bool AudioThreadScope::seesBlockingCalls() noexcept
{
#if TARNWICK_THREAD_SANITIZER
    return false;
#else
    return true;
#endif
}
} // namespace testsupport

#if TARNWICK_SANITIZER_ALLOCATOR

// ---- allocation: the sanitizer's allocator, watched through its hooks -----------------------

namespace
{
// The hook receives only an address and a size, so one name has to stand for every kind of
// allocation.
void onMalloc (const volatile void*, std::size_t) { noteAllocation ("malloc/new (sanitizer hook)"); }
void onFree (const volatile void* p) { noteRelease ("free/delete (sanitizer hook)", p); }

// The variable exists to make the call run during static initialisation, before main starts any
// test.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

#else

// ---- allocation: glibc's own entry points, so the replacements never recurse ---------------

extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
// Goes straight to glibc instead of through the malloc below, so one new counts once and under its
// own name.
void* allocateOrThrow (std::size_t size, const char* what)
{
    noteAllocation (what);

    // operator new must return a non-null pointer even for size 0, and malloc may return null for
    // it; asking for 1 byte keeps null to mean failure.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// Blocks from __libc_memalign are freed by __libc_free like all others, so release can serve the
// aligned deletes too.
void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation ("operator new (aligned)");

    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

// Shared by free and every operator delete. Null is passed on as well, which free accepts, but it
// is not reported.
void release (void* p, const char* what) noexcept
{
    noteRelease (what, p);
    __libc_free (p);
}
} // namespace

// Needs no lookup of the real function, unlike the lock wrappers: dlsym may itself allocate and
// would come back here.
extern "C" void* malloc (std::size_t size) noexcept
{
    noteAllocation ("malloc");
    return __libc_malloc (size);
}

// The product of count and size is left to glibc, which returns null if it overflows.
extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation ("calloc");
    return __libc_calloc (count, size);
}

// Counts one allocation whatever happens to the block: growing in place, moving or shrinking.
extern "C" void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation ("realloc");
    return __libc_realloc (p, size);
}

extern "C" void free (void* p) noexcept { release (p, "free"); }

extern "C" int posix_memalign (void** out, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation ("posix_memalign");
    // Held in a local first, so the caller's pointer stays untouched when ENOMEM is returned.
    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation ("aligned_alloc");
    return __libc_memalign (alignment, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation ("memalign");
    return __libc_memalign (alignment, size);
}

void* operator new (std::size_t size) { return allocateOrThrow (size, "operator new"); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size, "operator new[]"); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }

// Cannot use allocateOrThrow: an exception leaving a noexcept function ends the program, and
// callers of this form expect null.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation ("operator new (nothrow)");
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation ("operator new[] (nothrow)");
    return __libc_malloc (size == 0 ? 1 : size);
}

// All forms end in the same release, so the size and alignment arguments can be ignored. They are
// replaced along with new because both sides must use the same heap.
void operator delete (void* p) noexcept { release (p, "operator delete"); }
void operator delete[] (void* p) noexcept { release (p, "operator delete[]"); }
void operator delete (void* p, std::size_t) noexcept { release (p, "operator delete"); }
void operator delete[] (void* p, std::size_t) noexcept { release (p, "operator delete[]"); }
void operator delete (void* p, std::align_val_t) noexcept { release (p, "operator delete (aligned)"); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p, "operator delete[] (aligned)"); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p, "operator delete (aligned)"); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p, "operator delete[] (aligned)"); }

#endif

#if ! TARNWICK_THREAD_SANITIZER

// ---- locks, waits and sleeps ---------------------------------------------------------------
// Not under ThreadSanitizer: it intercepts these calls itself to see how threads synchronise,
// and a call that went past it would make every lock look like a race. Its builds check the
// audio thread's allocations only; the plain and address-sanitizer builds check everything.

namespace
{
// Plain pointers resolved before main (dlsym may allocate) and otherwise on first use: no
// static-initialisation guard, which could itself lock.
template <typename Fn>
Fn real (Fn& slot, const char* name, const char* version = nullptr) noexcept
{
    // A filled slot is returned as it is, so the lookup normally happens once for each function.
    if (slot == nullptr)
    {
        // The condition variables have an old and a current version; plain dlsym finds the old.
        void* found = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;
        // RTLD_NEXT searches the libraries after this executable and so skips the wrapper of the
        // same name, which would otherwise call itself without end. If no symbol has the requested
        // version, the unversioned lookup decides.
        slot = reinterpret_cast<Fn> (found != nullptr ? found : dlsym (RTLD_NEXT, name));
    }

    return slot;
}

using Timespec = const struct timespec*;

// Null is a constant initialiser, in place before any constructor runs. A lock taken by an earlier
// static object therefore finds an empty slot and resolves it, and later start-up code does not
// reset it.
int (*realMutexLock) (pthread_mutex_t*) = nullptr;
int (*realMutexTryLock) (pthread_mutex_t*) = nullptr;
int (*realMutexTimedLock) (pthread_mutex_t*, Timespec) = nullptr;
int (*realMutexClockLock) (pthread_mutex_t*, clockid_t, Timespec) = nullptr;
int (*realReadLock) (pthread_rwlock_t*) = nullptr;
int (*realWriteLock) (pthread_rwlock_t*) = nullptr;
int (*realTryReadLock) (pthread_rwlock_t*) = nullptr;
int (*realTryWriteLock) (pthread_rwlock_t*) = nullptr;
int (*realSpinLock) (pthread_spinlock_t*) = nullptr;
int (*realCondWait) (pthread_cond_t*, pthread_mutex_t*) = nullptr;
int (*realCondTimedWait) (pthread_cond_t*, pthread_mutex_t*, Timespec) = nullptr;
int (*realCondClockWait) (pthread_cond_t*, pthread_mutex_t*, clockid_t, Timespec) = nullptr;
int (*realSemWait) (sem_t*) = nullptr;
int (*realSemTimedWait) (sem_t*, Timespec) = nullptr;
int (*realJoin) (pthread_t, void**) = nullptr;
int (*realNanosleep) (Timespec, struct timespec*) = nullptr;
int (*realClockNanosleep) (clockid_t, int, Timespec, struct timespec*) = nullptr;
int (*realUsleep) (useconds_t) = nullptr;
int (*realYield)() = nullptr;

// Needed for the wait and timedwait lookups only; pthread_cond_clockwait came to glibc later and
// has a single version.
constexpr const char* condVersion = "GLIBC_2.3.2";

// Fills every slot during static initialisation, so the first lock on a watched thread does not
// pay for dlsym and its possible allocation. A new wrapper needs a slot, a line here and the same
// name in both lookups.
[[maybe_unused]] const bool resolvedAtStart = [] {
    real (realMutexLock, "pthread_mutex_lock");
    real (realMutexTryLock, "pthread_mutex_trylock");
    real (realMutexTimedLock, "pthread_mutex_timedlock");
    real (realMutexClockLock, "pthread_mutex_clocklock");
    real (realReadLock, "pthread_rwlock_rdlock");
    real (realWriteLock, "pthread_rwlock_wrlock");
    real (realTryReadLock, "pthread_rwlock_tryrdlock");
    real (realTryWriteLock, "pthread_rwlock_trywrlock");
    real (realSpinLock, "pthread_spin_lock");
    real (realCondWait, "pthread_cond_wait", condVersion);
    real (realCondTimedWait, "pthread_cond_timedwait", condVersion);
    real (realCondClockWait, "pthread_cond_clockwait");
    real (realSemWait, "sem_wait");
    real (realSemTimedWait, "sem_timedwait");
    real (realJoin, "pthread_join");
    real (realNanosleep, "nanosleep");
    real (realClockNanosleep, "clock_nanosleep");
    real (realUsleep, "usleep");
    real (realYield, "sched_yield");
    return true;
}();
} // namespace

// The wrappers share one pattern: note the call, then forward it. Noting comes first, so a call
// that blocks for good has already been counted and reported.
extern "C" int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    noteLock ("pthread_mutex_lock");
    return real (realMutexLock, "pthread_mutex_lock") (m);
}

// Counted although it never waits, and whether or not it gets the mutex, since the result is not
// yet known when it is noted.
extern "C" int pthread_mutex_trylock (pthread_mutex_t* m) noexcept
{
    noteLock ("pthread_mutex_trylock");
    return real (realMutexTryLock, "pthread_mutex_trylock") (m);
}

extern "C" int pthread_mutex_timedlock (pthread_mutex_t* m, Timespec t) noexcept
{
    noteLock ("pthread_mutex_timedlock");
    return real (realMutexTimedLock, "pthread_mutex_timedlock") (m, t);
}

// An entry point of its own beside timedlock, so a timed lock on a chosen clock would go unseen
// without it.
extern "C" int pthread_mutex_clocklock (pthread_mutex_t* m, clockid_t c, Timespec t) noexcept
{
    noteLock ("pthread_mutex_clocklock");
    return real (realMutexClockLock, "pthread_mutex_clocklock") (m, c, t);
}

// Readers count like writers, as they too can wait behind a writer.
extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* l) noexcept
{
    noteLock ("pthread_rwlock_rdlock");
    return real (realReadLock, "pthread_rwlock_rdlock") (l);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* l) noexcept
{
    noteLock ("pthread_rwlock_wrlock");
    return real (realWriteLock, "pthread_rwlock_wrlock") (l);
}

extern "C" int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) noexcept
{
    noteLock ("pthread_rwlock_tryrdlock");
    return real (realTryReadLock, "pthread_rwlock_tryrdlock") (l);
}

extern "C" int pthread_rwlock_trywrlock (pthread_rwlock_t* l) noexcept
{
    noteLock ("pthread_rwlock_trywrlock");
    return real (realTryWriteLock, "pthread_rwlock_trywrlock") (l);
}

// Spinning never sleeps, but it holds up the thread just as long as the owner keeps the lock.
extern "C" int pthread_spin_lock (pthread_spinlock_t* l) noexcept
{
    noteLock ("pthread_spin_lock");
    return real (realSpinLock, "pthread_spin_lock") (l);
}

// Not noexcept, like the waits, join and sleeps below: they are cancellation points, and glibc
// cancels a thread by unwinding its stack, which a noexcept function would turn into termination.
// Each call counts once, so a loop around spurious wake-ups counts every round.
extern "C" int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    noteLock ("pthread_cond_wait");
    return real (realCondWait, "pthread_cond_wait", condVersion) (c, m);
}

extern "C" int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, Timespec t)
{
    noteLock ("pthread_cond_timedwait");
    return real (realCondTimedWait, "pthread_cond_timedwait", condVersion) (c, m, t);
}

extern "C" int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t k, Timespec t)
{
    noteLock ("pthread_cond_clockwait");
    return real (realCondClockWait, "pthread_cond_clockwait") (c, m, k, t);
}

// Counted even when the semaphore is free and the call returns at once. The real call comes last,
// so the errno it sets reaches the caller unchanged.
extern "C" int sem_wait (sem_t* s)
{
    noteLock ("sem_wait");
    return real (realSemWait, "sem_wait") (s);
}

extern "C" int sem_timedwait (sem_t* s, Timespec t)
{
    noteLock ("sem_timedwait");
    return real (realSemTimedWait, "sem_timedwait") (s, t);
}

// Counts as one lock, even if the other thread has already ended.
extern "C" int pthread_join (pthread_t thread, void** result)
{
    noteLock ("pthread_join");
    return real (realJoin, "pthread_join") (thread, result);
}

// Sleeps share the lock counter, so locks() covers blocking calls in general. An interrupted sleep
// is not resumed here; the remaining time goes back through left.
extern "C" int nanosleep (Timespec t, struct timespec* left)
{
    noteLock ("nanosleep");
    return real (realNanosleep, "nanosleep") (t, left);
}

extern "C" int clock_nanosleep (clockid_t c, int flags, Timespec t, struct timespec* left)
{
    noteLock ("clock_nanosleep");
    return real (realClockNanosleep, "clock_nanosleep") (c, flags, t, left);
}

extern "C" int usleep (useconds_t microseconds)
{
    noteLock ("usleep");
    return real (realUsleep, "usleep") (microseconds);
}

// Does not wait for anything, but hands the processor to other threads, so it is counted with the
// blocking calls.
extern "C" int sched_yield() noexcept
{
    noteLock ("sched_yield");
    return real (realYield, "sched_yield")();
}

#endif
