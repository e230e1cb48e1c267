// AlignedBuffer: a preparation-sized array whose start is on a 64-byte boundary, so that the
// transforms and the vector passes see the same alignment in every buffer (the transform
// library's plans are made for one alignment and run on any buffer that shares it).
// Sized in prepare only; plain storage, no thread of its own.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace tarnwick
{
namespace spectral
{
template <typename T>
struct CacheLineAllocator
{
    using value_type = T;
    static constexpr std::size_t alignment = 64;

    CacheLineAllocator() = default;
    template <typename U>
    CacheLineAllocator (const CacheLineAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t count)
    {
        // The standard allocation exception on failure, as every preparation allocation.
        return static_cast<T*> (::operator new (count * sizeof (T), std::align_val_t { alignment }));
    }

    void deallocate (T* p, std::size_t) noexcept { ::operator delete (p, std::align_val_t { alignment }); }

    template <typename U>
    bool operator== (const CacheLineAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!= (const CacheLineAllocator<U>&) const noexcept
    {
        return false;
    }
};

template <typename T>
using AlignedBuffer = std::vector<T, CacheLineAllocator<T>>;
} // namespace spectral
} // namespace tarnwick
