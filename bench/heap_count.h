// Heap allocations made in this process so far: a program or preloaded module built with
// heap_count.cpp counts every malloc, calloc, realloc and aligned allocation (operator new
// included, which goes through malloc).
#pragma once

#include <cstdint>

namespace bench {

uint64_t heap_allocations();

}  // namespace bench
