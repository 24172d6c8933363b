// checkpoint_filler.h: development mode's checkpoints made in idle time, ahead of the
// playhead, so a first jump into a stretch not played yet is a checkpoint away too.
//
// Between two frames the filler takes a bounded slice of time: it restores the checkpoint
// before the first gap (two checkpoints more than an interval apart, or none up to the
// demo's end), replays from there painting every frame as a jump does (ReplayDemoFrom,
// keeping checkpoints on the way) until the slice is used up, keeps where it got to (its
// cursor, the next slice goes on from it), and puts the parts back where the run had
// them: their states kept before the run's last frame, that frame replayed (a jump to
// it), then the clock and every context's GL state as they were. The next frame of the
// run is the one it would have drawn without. The first gap looked at is the one
// at or after the playhead; with none left there, the one after the demo's start.
//
// It is not for a plain run, --frames or --capture: only the form's development mode
// (app/dev/dev_checkpoints.h) owns one. Main thread only, with the device's contexts.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "parts/replay_checkpoints.h"

class T3dOpenGLDevice;

// Where the first gap at or after `seconds` begins: the time of the latest checkpoint at
// or before it (0, the demo's start, when none is), walked on past every checkpoint that
// follows within `interval` and a frame of it; none when the checkpoints from there reach
// `end` that way.
std::optional<double> FirstGapFrom(const std::vector<TReplayCheckpoint>& checkpoints, double seconds, double end,
                                   double interval, double frameSeconds);

class TCheckpointFiller {
 public:
  using TDeadline = std::chrono::steady_clock::time_point;

  // One slice up to `deadline` (at least one replayed frame): fills the first gap at or
  // after `playhead`, else the first after 0, up to `end`. `frameStart`: the parts' states
  // kept before the run's last frame was drawn (its Seconds that frame's time). False
  // when no gap is left (or the store is near its budget: filling would only thin it out
  // elsewhere), and when `frameStart` is not of these slots.
  bool Fill(T3dOpenGLDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
            TReplayCheckpoints& store, double playhead, double end, double fps, const TBackground& background,
            TDeadline deadline, const TReplayCheckpoint& frameStart);
  // The states of every part, as a checkpoint of the frame about to be drawn at `seconds`.
  static TReplayCheckpoint KeepParts(std::span<TDemoPart* const> parts, double seconds, double lastFrameSeconds);
  // The checkpoints after `seconds` were dropped: a cursor after it is wrong from now on.
  void Forget(double seconds);
  // Where the next slice goes on from (a replayed frame's time), when a slice left one.
  std::optional<double> CursorSeconds() const;

 private:
  static void BackToTheRun(T3dOpenGLDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                           const TReplayCheckpoint& frameStart, double fps, const TBackground& background);

  std::optional<TReplayCheckpoint> cursor_;
};
