// The counting operator new of allocation_count.h.
#include "allocation_count.h"

#include <cstdlib>
#include <new>

std::atomic<long> gAllocations{0};

// The replaced operators pair malloc with free, which GCC cannot see through
// when it inlines a library new/delete pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
