#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>

// glibc's own entry points, so the replacements below never recurse.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local testsupport::ScopedAllocationWatch* activeWatch = nullptr;

void noteAllocation() noexcept
{
    if (activeWatch != nullptr)
        activeWatch->noteAllocation();
}

void noteLock() noexcept
{
    if (activeWatch != nullptr)
        activeWatch->noteLock();
}

void* allocateOrThrow (std::size_t size)
{
    noteAllocation();

    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (void* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

using MutexFn = int (*) (pthread_mutex_t*);
using RwFn = int (*) (pthread_rwlock_t*);
using SemFn = int (*) (sem_t*);

// Plain pointers resolved on first use: no static-initialisation guard, which could itself lock.
MutexFn realMutexLock = nullptr;
MutexFn realMutexTryLock = nullptr;
RwFn realReadLock = nullptr;
RwFn realWriteLock = nullptr;
SemFn realSemaphoreWait = nullptr;

template <typename Fn>
Fn resolved (Fn& slot, const char* name) noexcept
{
    if (slot == nullptr)
        slot = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));

    return slot;
}

void resolveAll() noexcept
{
    resolved (realMutexLock, "pthread_mutex_lock");
    resolved (realMutexTryLock, "pthread_mutex_trylock");
    resolved (realReadLock, "pthread_rwlock_rdlock");
    resolved (realWriteLock, "pthread_rwlock_wrlock");
    resolved (realSemaphoreWait, "sem_wait");
}
} // namespace

namespace testsupport
{
ScopedAllocationWatch::ScopedAllocationWatch() noexcept : previous (activeWatch)
{
    resolveAll(); // before anything is watched: dlsym may allocate
    activeWatch = this;
}

ScopedAllocationWatch::~ScopedAllocationWatch() noexcept { activeWatch = previous; }
} // namespace testsupport

// ---- allocation functions ------------------------------------------------------------------

extern "C" void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p) { __libc_free (p); }

extern "C" int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

// ---- locks ---------------------------------------------------------------------------------

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    noteLock();
    return resolved (realMutexLock, "pthread_mutex_lock") (m);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* m)
{
    noteLock();
    return resolved (realMutexTryLock, "pthread_mutex_trylock") (m);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    noteLock();
    return resolved (realReadLock, "pthread_rwlock_rdlock") (l);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    noteLock();
    return resolved (realWriteLock, "pthread_rwlock_wrlock") (l);
}

extern "C" int sem_wait (sem_t* s)
{
    noteLock();
    return resolved (realSemaphoreWait, "sem_wait") (s);
}
