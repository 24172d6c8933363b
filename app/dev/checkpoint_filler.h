// checkpoint_filler.h: development mode's checkpoints made in idle time, ahead of the
// playhead, so a first jump into a stretch not played yet is a checkpoint away too.
//
// Between two frames the filler takes a slice of time: it restores the checkpoint before
// the first gap (two checkpoints more than an interval apart, or none up to the demo's
// end), replays one interval from there painting every frame as a jump does
// (ReplayDemoFrom), which keeps the next checkpoint, and puts the parts back where the
// run had them: their states kept before the run's last frame, that frame replayed (a
// jump to it), then the clock and every context's GL state as they were. The next frame
// of the run is the one it would have drawn without. The first gap looked at is the one
// at or after the playhead; with none left there, the first after the first checkpoint
// (the stretch before it is not filled: parts rewound in the middle of a run did not
// replay the demo's start exactly). A slice is a whole interval (about 40 ms at 640x480 on two
// cores): resumed part-way, the frames after it came out different from the run's, so
// it is made only when the time given is at least what the last slices took.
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
  // One slice when `sliceSeconds` is at least what slices take: fills the first gap at
  // or after `playhead`, else the first after the first checkpoint, up to `end`.
  // `frameStart`: the parts' states kept before the run's last frame was drawn (its
  // Seconds that frame's time). False when no gap is left (or the store is near its
  // budget: filling would only thin it out elsewhere), and when `frameStart` is not of
  // these slots; true when there is more to fill.
  bool Fill(T3dOpenGLDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
            TReplayCheckpoints& store, double playhead, double end, double fps, const TBackground& background,
            double sliceSeconds, const TReplayCheckpoint& frameStart);
  // The states of every part, as a checkpoint of the frame about to be drawn at `seconds`.
  static TReplayCheckpoint KeepParts(std::span<TDemoPart* const> parts, double seconds, double lastFrameSeconds);
  // Seconds the last slices took, on average (0 before the first).
  double SliceCost() const { return sliceCost_; }

 private:
  static void BackToTheRun(T3dOpenGLDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                           const TReplayCheckpoint& frameStart, double fps, const TBackground& background);

  double sliceCost_ = 0;
};
