// The effects' random generator: uniform numbers in [0, 1) for jitter and the like.
// A part calls DemoRandomize() where it wants a fresh sequence ("seed from the clock"),
// then DemoRandom() for each number. Live runs seed from the wall clock; offline
// rendering fixes the seed with SetDemoRandomSeed so that DemoRandomize always restarts
// the same sequence and two runs draw identical frames. Main thread only.
#pragma once

#include <cstdint>
#include <optional>

// The seed of every offline run and benchmark, so that two renders draw the same frames.
inline constexpr uint32_t OfflineRandomSeed = 0x6475736B;

// Restart the sequence: from the fixed seed when one is set, else from the clock.
void DemoRandomize();
// Next number, uniform in [0, 1).
double DemoRandom();
// Fix (or, with nullopt, release) the seed DemoRandomize uses; also restarts the sequence.
void SetDemoRandomSeed(std::optional<uint32_t> seed);
