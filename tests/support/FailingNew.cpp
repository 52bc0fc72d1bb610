/*
 * Replaces the program's global operator new and delete with wrappers over malloc and free, and
 * adds a per-thread size threshold at which allocation throws. FailingAllocations saves the
 * threshold and the running refusal count when constructed, and puts the threshold back when
 * destroyed. Objects can therefore nest, and refused() is the count's growth since construction.
 */
#include "FailingNew.h"

#include <cstdlib>
#include <new>

namespace {

// SIZE_MAX: no failure.
thread_local std::size_t failFrom = static_cast<std::size_t>(-1);
// Counts refusals on this thread and is never reset; each object measures from its own starting
// value.
thread_local std::size_t refusedCount = 0;

void* Allocate(std::size_t n) {
    // With the default from = 0, every allocation on this thread is refused, 0-byte ones included.
    if (n >= failFrom) {
        ++refusedCount;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, so 1 byte is asked for instead, and a null result then always
    // means real exhaustion.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace test {

FailingAllocations::FailingAllocations(std::size_t from)
    : previous_(failFrom), refusedBefore_(refusedCount) {
    failFrom = from;
}

FailingAllocations::~FailingAllocations() {
    // Restores the outer object's threshold rather than none, so an enclosing FailingAllocations
    // keeps working.
    failFrom = previous_;
}

std::size_t FailingAllocations::refused() const {
    return refusedCount - refusedBefore_;
}

} // namespace test

// The replaceable allocation functions, all on malloc and free so that every
// form pairs with every other.
void* operator new(std::size_t n) {
    return Allocate(n);
}
void* operator new[](std::size_t n) {
    return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        // A refusal is counted here as well; the nothrow forms only turn the exception into
        // nullptr.
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
