/*
 * Counts heap requests and the bytes they ask for by replacing the global operator new and delete,
 * so tests can compare the totals before and after some work. The totals only grow: freeing takes
 * nothing off them.
 */
#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_calls{0};
std::atomic<std::size_t> g_bytes{0};
}  // namespace

namespace ts::testing {
std::size_t allocations() { return g_calls.load(); }
std::size_t allocated_bytes() { return g_bytes.load(); }
}  // namespace ts::testing

#if TOYSIM_COUNT_ALLOCATIONS
// Not inlined: g++ takes a free() inlined where operator new's pointer is deleted for a
// mismatch (-Wmismatched-new-delete).
[[gnu::noinline]] void* operator new(std::size_t n) {
    g_calls.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(n, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for running out of memory; operator new
    // must give a real pointer even for zero bytes.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) { return operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
