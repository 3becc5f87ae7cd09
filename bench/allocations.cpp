/*
 * Raises one shared counter at each allocation entry point before the request goes on, so a failed
 * request counts too. Frees are not counted and nothing resets the counter: a caller measures a
 * stretch of code by subtracting two readings.
 */
#include "bench/allocations.h"

#include <cstdlib>
#include <new>

namespace {

long allocations = 0;

}  // namespace

long allocationCount() {
    return allocations;
}

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __real_realloc(void* p, size_t size);

extern "C" void* __wrap_malloc(size_t size) {
    ++allocations;
    return __real_malloc(size);
}

extern "C" void* __wrap_calloc(size_t count, size_t size) {
    ++allocations;
    return __real_calloc(count, size);
}

extern "C" void* __wrap_realloc(void* p, size_t size) {
    ++allocations;
    return __real_realloc(p, size);
}

// The library's operator delete frees what malloc gave.
void* operator new(size_t size) {
    ++allocations;
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size);
}

void* operator new[](size_t size) {
    // The array forms leave the counting to the scalar form they call.
    return operator new(size);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
