// The largest single operator-new request while a watch runs: lets the decoder tests
// prove that a lying header does not make a decoder allocate what the file cannot fill.
// Replaces the global operator new/delete for the whole test program (kept in a file of
// its own, so no caller sees the definitions inline).
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
}  // namespace

void* operator new(size_t size) {
  if (g_watching.load(std::memory_order_relaxed) && size > g_largest.load(std::memory_order_relaxed))
    g_largest.store(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

void StartAllocationWatch() {
  g_largest = 0;
  g_watching = true;
}

size_t StopAllocationWatch() {
  g_watching = false;
  return g_largest;
}
