#include "app/dev/checkpoint_filler.h"

#include <algorithm>
#include <cmath>

#include "device/opengl_device.h"
#include "platform/gl_api.h"

namespace {

// The most one slice replays, whatever its time: a slice never outruns its deadline by
// more than a frame, this only bounds the replay's own bookkeeping.
constexpr double kMostSliceSeconds = 30.0;

// The demo's start as a checkpoint: every part rewound.
TReplayCheckpoint DemoStart(size_t slots) {
  TReplayCheckpoint start;
  start.States.resize(slots);
  return start;
}

}  // namespace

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

void TCheckpointFiller::Forget(double seconds) {
  if (cursor_ && cursor_->Seconds > seconds) cursor_.reset();
}

std::optional<double> TCheckpointFiller::CursorSeconds() const {
  return cursor_ ? std::optional<double>(cursor_->Seconds) : std::nullopt;
}

bool TCheckpointFiller::Fill(T3dOpenGLDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                             TReplayCheckpoints& store, double playhead, double end, double fps,
                             const TBackground& background, TDeadline deadline,
                             const TReplayCheckpoint& frameStart) {
  if (store.Bytes() > store.BudgetBytes() / 8 * 7 || frameStart.States.size() != parts.size()) return false;
  const double frame = 1.0 / fps;
  std::optional<double> gap = FirstGapFrom(store.All(), playhead, end, store.IntervalSeconds(), frame);
  if (!gap) gap = FirstGapFrom(store.All(), 0.0, end, store.IntervalSeconds(), frame);
  if (!gap) {
    cursor_.reset();
    return false;
  }
  // The cursor goes on when it lies inside this gap (the latest checkpoint before it
  // is the gap's start); otherwise the gap is filled from its start.
  const TReplayCheckpoint* latest = cursor_ ? store.Before(cursor_->Seconds, parts.size()) : nullptr;
  const bool onCursor = cursor_ && cursor_->States.size() == parts.size() && cursor_->Seconds >= *gap &&
                        (latest ? latest->Seconds == *gap : *gap == 0.0);
  const TReplayCheckpoint* atGap = store.Before(*gap, parts.size());
  if (!onCursor && !atGap && *gap != 0.0) return false;  // a checkpoint of other slots: nothing to go on from
  const TReplayCheckpoint from = onCursor ? *cursor_ : atGap ? *atGap : DemoStart(parts.size());

  // The frames replayed, as ReplayDemoFrom counts them: its own first, then the grid's.
  const double fromFrames = from.Seconds * fps;
  const bool onGrid = std::abs(fromFrames - std::round(fromFrames)) < 1e-6;
  const int64_t next = onGrid ? int64_t(std::llround(fromFrames)) + 1 : int64_t(std::ceil(fromFrames));
  const double limit = std::min(end, from.Seconds + kMostSliceSeconds);
  const int64_t target = std::max(next + 1, int64_t(std::ceil(limit * fps - 1e-6)));
  int asked = 0;
  int64_t stoppedBefore = target;
  // Asked before the checkpoint's own frame, then before each frame of the grid: the
  // first two always go on, so every slice gets somewhere.
  const auto outOfTime = [&] {
    ++asked;
    if (asked <= 2) return false;
    gl->Finish();  // the frames' work done, not queued into the next frame of the run
    if (std::chrono::steady_clock::now() < deadline) return false;
    stoppedBefore = next + asked - 2;
    return true;
  };

  T3dTiming& clock = *device.Timing;
  const T3dTiming clockNow = clock;
  device.SaveStates();
  ReplayDemoFrom(device, mainContext, parts, from, double(target) / fps, fps, background, outOfTime, &store);
  const double cursorSeconds = double(stoppedBefore) / fps;
  const double lastFrame = stoppedBefore == next && !onGrid ? cursorSeconds - from.Seconds : frame;
  cursor_ = KeepParts(parts, cursorSeconds, lastFrame);
  BackToTheRun(device, mainContext, parts, frameStart, fps, background);
  device.RestoreStates();
  clock = clockNow;
  return true;
}

// What the run's last frame left in the parts is more than their kept states: a part a
// warp draws inside its first pass draws with what its own first pass of the frame
// before left. So the parts go back to the state kept before that frame and the frame
// is replayed, as a jump to it would, which leaves them as drawing it left them.
void TCheckpointFiller::BackToTheRun(T3dOpenGLDevice& device, T3dContext* mainContext,
                                     std::span<TDemoPart* const> parts, const TReplayCheckpoint& frameStart, double fps,
                                     const TBackground& background) {
  const double frames = frameStart.Seconds * fps;
  const bool onGrid = std::abs(frames - std::round(frames)) < 1e-6;
  const int64_t next = onGrid ? int64_t(std::llround(frames)) + 1 : int64_t(std::ceil(frames));
  ReplayDemoFrom(device, mainContext, parts, frameStart, double(next) / fps, fps, background);
  device.SetContext(mainContext);
}
