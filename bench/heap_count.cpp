/*
 * Takes the place of the C library's allocation functions: each request goes on to glibc's own
 * __libc_ entry point and adds one to a shared counter, which heap_allocations() reads.
 */
#include "heap_count.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

// Relaxed: only the count matters, read when the threads that allocate are quiet.
uint64_t count = 0;

// A failed request, with p null, counts too.
void* counted(void* p) {
    __atomic_add_fetch(&count, 1, __ATOMIC_RELAXED);
    return p;
}

}  // namespace

extern "C" {
void* malloc(size_t n) { return counted(__libc_malloc(n)); }
void* calloc(size_t n, size_t size) { return counted(__libc_calloc(n, size)); }
void* realloc(void* p, size_t n) { return counted(__libc_realloc(p, n)); }
void* memalign(size_t align, size_t n) { return counted(__libc_memalign(align, n)); }
void* aligned_alloc(size_t align, size_t n) { return counted(__libc_memalign(align, n)); }
// The error is the return value, and *p is null then.
int posix_memalign(void** p, size_t align, size_t n) {
    *p = counted(__libc_memalign(align, n));
    return *p ? 0 : ENOMEM;
}
// Frees leave the count alone: it totals requests, not live blocks.
void free(void* p) { __libc_free(p); }
}

namespace bench {

uint64_t heap_allocations() { return __atomic_load_n(&count, __ATOMIC_RELAXED); }

}  // namespace bench
