#include "platform/counter.h"

#include <time.h>

int64_t MonotonicCounter::Read() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

PerfCounter& SystemCounter() {
  static MonotonicCounter counter;
  return counter;
}
