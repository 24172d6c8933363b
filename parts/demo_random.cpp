#include "parts/demo_random.h"

#include <chrono>

namespace {

std::optional<uint32_t> g_fixedSeed;
uint64_t g_state = 0x853C49E6748FEA9BULL;

// splitmix64: a full-period generator whose every seed, zero included, gives a good sequence.
uint64_t NextState() {
  g_state += 0x9E3779B97F4A7C15ULL;
  uint64_t z = g_state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t ClockSeed() {
  return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

void DemoRandomize() { g_state = g_fixedSeed ? *g_fixedSeed : ClockSeed(); }

double DemoRandom() {
  // The top 53 bits make a double in [0, 1) with every value equally likely.
  return static_cast<double>(NextState() >> 11) * (1.0 / 9007199254740992.0);
}

void SetDemoRandomSeed(std::optional<uint32_t> seed) {
  g_fixedSeed = seed;
  DemoRandomize();
}
