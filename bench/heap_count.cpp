// A program's own allocation functions take the place of the C library's in every library that it
// loads, and `new` ends in them too.
#include "heap_count.h"

#include <cerrno>
#include <cstddef>

namespace {

thread_local u64 allocations;

void* counted(void* block) {
  ++allocations;
  return block;
}

}  // namespace

u64 heap_allocations() { return allocations; }

extern "C" {

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) { return counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }
void* realloc(void* block, size_t size) { return counted(__libc_realloc(block, size)); }

void* aligned_alloc(size_t alignment, size_t size) {
  return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, size_t alignment, size_t size) {
  *block = aligned_alloc(alignment, size);
  return *block ? 0 : ENOMEM;
}

}  // extern "C"
