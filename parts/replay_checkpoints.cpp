#include "parts/replay_checkpoints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "parts/demo_frame.h"

TReplayCheckpoints::TReplayCheckpoints(size_t budgetBytes, double intervalSeconds)
    : budget_(budgetBytes), interval_(intervalSeconds) {}

bool TReplayCheckpoints::Keep(std::span<TDemoPart* const> parts, double seconds, float lastFrameSeconds) {
  const auto later = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), seconds,
                                      [](double s, const TReplayCheckpoint& c) { return s < c.Seconds; });
  if (later != checkpoints_.begin() && std::prev(later)->Seconds > seconds - interval_) return false;
  TReplayCheckpoint kept{.Seconds = seconds, .LastFrameSeconds = lastFrameSeconds, .States = {}};
  kept.States.reserve(parts.size());
  for (TDemoPart* part : parts) kept.States.push_back(part ? part->KeepState() : nullptr);
  const size_t at = size_t(later - checkpoints_.begin());
  ShareWithPrevious(kept, at);
  checkpoints_.insert(checkpoints_.begin() + std::ptrdiff_t(at), std::move(kept));
  CountBytes();
  KeepWithinBudget(at);
  return true;
}

// A part idle since the checkpoint before holds what it held there: one copy serves both.
void TReplayCheckpoints::ShareWithPrevious(TReplayCheckpoint& kept, size_t at) const {
  if (at == 0) return;
  const TReplayCheckpoint& previous = checkpoints_[at - 1];
  if (previous.States.size() != kept.States.size()) return;
  for (size_t slot = 0; slot < kept.States.size(); ++slot) {
    const auto& mine = kept.States[slot];
    const auto& theirs = previous.States[slot];
    if (mine && theirs && mine != theirs && mine->Equals(*theirs)) kept.States[slot] = theirs;
  }
}

void TReplayCheckpoints::CountBytes() {
  std::unordered_set<const TPartState*> counted;
  bytes_ = 0;
  for (const TReplayCheckpoint& checkpoint : checkpoints_)
    for (const auto& state : checkpoint.States)
      if (state && counted.insert(state.get()).second) bytes_ += state->Bytes();
}

// Over the budget, the checkpoint whose neighbours lie closest together goes (never the
// newest: the run is there), until the rest fit.
void TReplayCheckpoints::KeepWithinBudget(size_t newest) {
  double newestSeconds = checkpoints_[newest].Seconds;
  while (bytes_ > budget_ && checkpoints_.size() > 1) {
    size_t victim = 0;
    double narrowest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < checkpoints_.size(); ++i) {
      if (checkpoints_[i].Seconds == newestSeconds) continue;
      const double before = i == 0 ? 0.0 : checkpoints_[i - 1].Seconds;
      const double after = i + 1 == checkpoints_.size() ? checkpoints_[i].Seconds : checkpoints_[i + 1].Seconds;
      if (after - before < narrowest) narrowest = after - before, victim = i;
    }
    checkpoints_.erase(checkpoints_.begin() + std::ptrdiff_t(victim));
    CountBytes();
  }
}

const TReplayCheckpoint* TReplayCheckpoints::Before(double seconds, size_t slots) const {
  for (auto c = checkpoints_.rbegin(); c != checkpoints_.rend(); ++c)
    if (c->Seconds <= seconds) return c->States.size() == slots ? &*c : nullptr;
  return nullptr;
}

void TReplayCheckpoints::DropAfter(double seconds) {
  std::erase_if(checkpoints_, [seconds](const TReplayCheckpoint& c) { return c.Seconds > seconds; });
  CountBytes();
}

void RestoreDemoParts(std::span<TDemoPart* const> parts, const TReplayCheckpoint& from) {
  for (size_t slot = 0; slot < parts.size(); ++slot) {
    TDemoPart* part = parts[slot];
    if (!part) continue;
    if (slot < from.States.size() && from.States[slot])
      part->RestoreState(*from.States[slot]);
    else
      part->Rewind();
  }
}

TReplayFrame ReplayDemoFrom(T3dDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                            const TReplayCheckpoint& from, double seconds, double fps, const TBackground& background,
                            const std::function<bool()>& interrupted, TReplayCheckpoints* keepInto) {
  // The target as ReplayDemoUpTo finds it: a time on a frame of the run is that frame.
  const int64_t target = static_cast<int64_t>(std::ceil(seconds * fps - 1e-6));
  // The first frame of the run's grid after the checkpoint's own: on the grid, the next
  // one; between two frames of it (a checkpoint of a run in real time), the later.
  const double fromFrames = from.Seconds * fps;
  const bool onGrid = std::abs(fromFrames - std::round(fromFrames)) < 1e-6;
  const int64_t next = onGrid ? int64_t(std::llround(fromFrames)) + 1 : int64_t(std::ceil(fromFrames));
  device.SetContext(mainContext);
  RestoreDemoParts(parts, from);
  T3dTiming& clock = *device.Timing;
  const bool replays = from.Seconds < seconds && !(onGrid && std::llround(fromFrames) >= target);
  // The warps carry the main context's projection and camera into their pictures: set
  // as a frame leaves them, also when the checkpoint is the target's own frame.
  clock.SeekFrame(from.Seconds, from.LastFrameSeconds);
  SetUpMainContext(device, mainContext, clock.DemoTime(), background);
  device.EndFrame();
  if (!replays) {
    TReplayFrame frame = ReplayFrameAt(target < 0 ? 0 : target, fps);
    frame.LastFrameSeconds = from.LastFrameSeconds;
    return frame;
  }
  if (!(interrupted && interrupted())) ReplayDemoFrame(device, mainContext, parts, clock.DemoTime(), /*paint=*/true, background);
  for (int64_t k = next; k < target; ++k) {
    if (interrupted && interrupted()) break;
    const TReplayFrame frame = ReplayFrameAt(k, fps);
    clock.SeekFrame(frame.Seconds, k == next && !onGrid ? frame.Seconds - from.Seconds : frame.LastFrameSeconds);
    if (keepInto) keepInto->Keep(parts, clock.Total, clock.LastFrameTime);
    ReplayDemoFrame(device, mainContext, parts, clock.DemoTime(), /*paint=*/true, background);
  }
  return ReplayFrameAt(target < 0 ? 0 : target, fps);
}
