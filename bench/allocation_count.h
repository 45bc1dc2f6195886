// Counting heap allocations: a bench linked with allocation_count.cpp gets a
// global operator new that counts every call, so that it can report
// allocations per frame.
#pragma once

#include <atomic>

extern std::atomic<long> gAllocations;
