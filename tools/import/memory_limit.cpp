/*
 * Caps the process's further memory growth by one of two means, picked at compile time. Under
 * AddressSanitizer, a hook run after each allocation compares the heap's total with a stored
 * ceiling and calls the stored callback. Otherwise the current address space size is read and the
 * kernel enforces the cap.
 */
#include "tools/import/memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define DW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested because a preprocessor without __has_feature could not parse the call in the #elif
// itself.
#define DW_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef DW_ADDRESS_SANITIZER

// The sanitizer runtime's allocator interface (GCC's runtime has it, without a header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));

namespace {

size_t gHeapLimit = 0;
void (*gOnExceeded)() = nullptr;

void AfterMalloc(const volatile void*, size_t) {
  if (__sanitizer_get_current_allocated_bytes() > gHeapLimit) gOnExceeded();
}
void AfterFree(const volatile void*) {}  // the runtime takes hooks only in pairs

}  // namespace

unsigned long long LimitMemoryGrowth(unsigned long long bytes, void (*onExceeded)()) {
  // Both globals must be set before the hooks go in, since the next allocation already reads them.
  gHeapLimit = __sanitizer_get_current_allocated_bytes() + size_t(bytes);
  gOnExceeded = onExceeded;
  return __sanitizer_install_malloc_and_free_hooks(AfterMalloc, AfterFree) != 0 ? bytes : 0;
}

#else

namespace {

// The address space's size now, from /proc/self/statm (pages); 0 when unknown.
unsigned long long AddressSpaceBytes() {
  unsigned long long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return pages * (unsigned long long)sysconf(_SC_PAGESIZE);
}

}  // namespace

unsigned long long LimitMemoryGrowth(unsigned long long bytes, void (*)()) {
  const unsigned long long now = AddressSpaceBytes();
  rlimit memory{};
  getrlimit(RLIMIT_AS, &memory);
  rlim_t limit = rlim_t(now + bytes);
  if (memory.rlim_max != RLIM_INFINITY && limit > memory.rlim_max) limit = memory.rlim_max;  // never above a stricter one
  // Lowering the hard limit too keeps an unprivileged process from raising the cap again.
  memory = {limit, limit};
  if (setrlimit(RLIMIT_AS, &memory) != 0) return 0;
  // With 1 GiB in use, 4 GiB asked and a 3 GiB hard limit, this returns 2 GiB.
  return limit > now ? limit - now : 0;
}

#endif
