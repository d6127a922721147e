#pragma once
// Counts of what this test program has taken from the heap, through a replaced global
// operator new (in the normal build only: the sanitizers own operator new).
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOYSIM_COUNT_ALLOCATIONS 0
#else
#define TOYSIM_COUNT_ALLOCATIONS 1
#endif

namespace ts::testing {
std::size_t allocations();      // calls of operator new so far
std::size_t allocated_bytes();  // bytes they asked for
}  // namespace ts::testing
