#include "app/dev/checkpoint_filler.h"

#include <algorithm>
#include <cmath>

#include "device/opengl_device.h"
#include "platform/gl_api.h"

TReplayCheckpoint TCheckpointFiller::KeepParts(std::span<TDemoPart* const> parts, double seconds,
                                               double lastFrameSeconds) {
  TReplayCheckpoint kept{.Seconds = seconds, .LastFrameSeconds = float(lastFrameSeconds), .States = {}};
  kept.States.reserve(parts.size());
  for (TDemoPart* part : parts) kept.States.push_back(part ? part->KeepState() : nullptr);
  return kept;
}

std::optional<double> FirstGapFrom(const std::vector<TReplayCheckpoint>& checkpoints, double seconds, double end,
                                   double interval, double frameSeconds) {
  const double reach = interval + 1.5 * frameSeconds;
  auto next = std::upper_bound(checkpoints.begin(), checkpoints.end(), seconds,
                               [](double s, const TReplayCheckpoint& c) { return s < c.Seconds; });
  double at = next == checkpoints.begin() ? 0.0 : std::prev(next)->Seconds;
  for (; next != checkpoints.end(); ++next) {
    if (next->Seconds - at > reach) return at;
    at = next->Seconds;
  }
  if (end - at > reach) return at;
  return std::nullopt;
}

bool TCheckpointFiller::Fill(T3dOpenGLDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                             TReplayCheckpoints& store, double playhead, double end, double fps,
                             const TBackground& background, double sliceSeconds, const TReplayCheckpoint& frameStart) {
  if (store.Bytes() > store.BudgetBytes() / 8 * 7 || frameStart.States.size() != parts.size()) return false;
  const double frame = 1.0 / fps;
  // The first gap from `seconds` on, walked from a checkpoint: before the first one there
  // is nothing to go on from (the parts rewound in the middle of a run and replayed from
  // 0 left the run's later frames different, which --dev --start 56 --frames shows).
  const auto gapFrom = [&](double seconds) -> const TReplayCheckpoint* {
    const std::vector<TReplayCheckpoint>& all = store.All();
    if (all.empty()) return nullptr;
    const std::optional<double> gap =
        FirstGapFrom(all, std::max(seconds, all.front().Seconds), end, store.IntervalSeconds(), frame);
    const TReplayCheckpoint* at = gap ? store.Before(*gap, parts.size()) : nullptr;
    return at && at->Seconds == *gap ? at : nullptr;
  };
  const TReplayCheckpoint* atGap = gapFrom(playhead);
  if (!atGap) atGap = gapFrom(0.0);
  if (!atGap) return false;
  // Too little time left in this frame for a whole interval: a later frame fills it.
  if (sliceSeconds < sliceCost_) return true;
  const TReplayCheckpoint from = *atGap;
  // Up to the first frame an interval after the checkpoint, which keeps the next one: a
  // whole interval each slice, replayed on from the checkpoint as a jump is.
  const int64_t kept = int64_t(std::ceil((from.Seconds + store.IntervalSeconds()) * fps - 1e-6));
  const int64_t target = std::min(kept, int64_t(std::ceil(end * fps - 1e-6))) + 1;

  const auto started = std::chrono::steady_clock::now();
  T3dTiming& clock = *device.Timing;
  const T3dTiming clockNow = clock;
  device.SaveStates();
  ReplayDemoFrom(device, mainContext, parts, from, double(target) / fps, fps, background, {}, &store);
  BackToTheRun(device, mainContext, parts, frameStart, fps, background);
  device.RestoreStates();
  clock = clockNow;
  gl->Finish();  // the slice's work done here, not queued into the next frame of the run
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  sliceCost_ = sliceCost_ == 0 ? took : 0.75 * sliceCost_ + 0.25 * took;
  return true;
}

// What the run's last frame left in the parts is more than their kept states (a warp's
// wobbled grid, whatever else a frame derives and the next one may still read), so the
// parts go back to the states kept before that frame and the frame is replayed, as a jump
// to it would: that leaves them as drawing it did (the whole demo under --dev --fps 25
// gives the plain run's frames byte for byte).
void TCheckpointFiller::BackToTheRun(T3dOpenGLDevice& device, T3dContext* mainContext,
                                     std::span<TDemoPart* const> parts, const TReplayCheckpoint& frameStart, double fps,
                                     const TBackground& background) {
  const double frames = frameStart.Seconds * fps;
  const bool onGrid = std::abs(frames - std::round(frames)) < 1e-6;
  const int64_t next = onGrid ? int64_t(std::llround(frames)) + 1 : int64_t(std::ceil(frames));
  ReplayDemoFrom(device, mainContext, parts, frameStart, double(next) / fps, fps, background);
  device.SetContext(mainContext);
}
