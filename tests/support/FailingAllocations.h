#pragma once
// Allocations that fail on demand, for tests of code that runs out of memory: with t_failIn at n,
// the n+1-th allocation of this thread from now on throws std::bad_alloc (-1: none fails).
//
// Replaces the global operator new and delete: include it in exactly one file of a test binary.
// The std::nothrow and the array forms are replaced too: under a sanitizer its runtime provides
// them, so an array (a page's buffer) would never fail on demand, and every block is allocated and
// freed by the same pair (left to the sanitizer's runtime, they would be freed here).

#include <cstdlib>
#include <new>

namespace testsupport {
inline thread_local int t_failIn = -1;
} // namespace testsupport

void* operator new(std::size_t size) {
    if (testsupport::t_failIn >= 0 && testsupport::t_failIn-- == 0)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
