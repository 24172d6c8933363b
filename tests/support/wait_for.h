// wait_for.h: polling for something another thread does (audio output advancing).
//   ASSERT_TRUE(WaitFor([&] { return player.Position() > 0; }));
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls until `done` holds (true) or a generous deadline passes (false). Waiting is not
// what the tests measure; the deadline only stops a broken build from hanging.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 20.0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
