// replay_checkpoints.h: checkpoints of a run, so a jump replays about a second instead
// of the timeline from 0.
//
// What makes a moment expensive to reach is what the frames before it left in the parts
// (parts/demo_replay.h): the warps' pictures, a shader part's own pictures, the credits'
// positions, the trumpet's flight, the kub's panels. While a run plays, Keep takes each
// part's state (TDemoPart::KeepState) at a frame about to be drawn, at most once an
// IntervalSeconds; a jump to T then restores the latest checkpoint at or before T and
// replays from there (ReplayDemoFrom), painting every frame, so it costs what drawing
// those frames off-screen costs, whatever T is.
//
// The frames drawn that way are those of the run the checkpoint came from: from a run at
// the replay's own frame rate (an offline run of --dev --fps), the same bytes as the
// uninterrupted run's; from a run in real time, whose frames fall where they fall, the
// trails of the frames it drew, then the replay's. Either is at least as close to an
// uninterrupted run as the plain replay, which repaints only ReplayPaintSeconds.
//
// A checkpoint holds states that point nowhere into the parts: it may be restored into
// parts made again from the same descriptions, slot by slot. A checkpoint after a
// moment whose parts changed is dropped (DropAfter); a slot count that differs from the
// checkpoint's is never restored. A state equal to the one of the checkpoint before is
// shared, so the warps' pictures of a stretch where they are idle cost nothing twice.
// The memory is bounded (BudgetBytes): past it, the checkpoint whose neighbours lie
// closest together goes, so the checkpoints thin out evenly rather than from one end.
//
//   TReplayCheckpoints checkpoints;
//   each frame, before drawing it:  checkpoints.Keep(parts, clock.Total, clock.LastFrameTime);
//   a jump:  if (const TReplayCheckpoint* from = checkpoints.Before(seconds, parts.size()))
//              frame = ReplayDemoFrom(device, main, parts, *from, seconds, fps, background);
//
// Main thread only, with the device's contexts.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "parts/demo_replay.h"
#include "parts/part_state.h"

// A checkpoint a second: a jump then replays 25 frames at most at LiveReplayFps; with the
// frame it shows, at 640x480 on two cores, 27 ms in the median and 69 ms at the most
// anywhere in the demo (bench/jump_bench.cpp).
inline constexpr double CheckpointIntervalSeconds = 1.0;
// 256 MiB: the built-in demo's checkpoints (its two warps' 256x256 pictures, most of the
// time one of them changing) take 20 MiB for all of its 115 s; a shader part with a
// picture-sized buffer of its own keeps its two pictures as floats, 9.4 MiB a checkpoint
// at 640x480, so such a demo thins its checkpoints out past about 27 of them.
inline constexpr size_t CheckpointBudgetBytes = size_t(256) << 20;

struct TReplayCheckpoint {
  double Seconds = 0;           // the clock when the frame about to be drawn was kept
  float LastFrameSeconds = 0;   // the duration of the frame before it, as the clock had it
  std::vector<std::shared_ptr<const TPartState>> States;  // by slot; null: nothing to keep
};

class TReplayCheckpoints {
 public:
  explicit TReplayCheckpoints(size_t budgetBytes = CheckpointBudgetBytes,
                              double intervalSeconds = CheckpointIntervalSeconds);

  // Before drawing the frame at `seconds` (whose previous frame lasted
  // `lastFrameSeconds`): keeps the parts' states unless a checkpoint lies within the
  // interval before it. True when one was kept.
  bool Keep(std::span<TDemoPart* const> parts, double seconds, float lastFrameSeconds);
  // The latest checkpoint at or before `seconds` kept for `slots` slots; null when none.
  const TReplayCheckpoint* Before(double seconds, size_t slots) const;
  // Drops every checkpoint later than `seconds` (what a changed part from there on
  // makes wrong); DropAfter(-1) drops all.
  void DropAfter(double seconds);
  void Clear() { DropAfter(-1); }

  const std::vector<TReplayCheckpoint>& All() const { return checkpoints_; }
  // The memory the states hold, each shared state counted once.
  size_t Bytes() const { return bytes_; }
  size_t BudgetBytes() const { return budget_; }
  double IntervalSeconds() const { return interval_; }

 private:
  void ShareWithPrevious(TReplayCheckpoint& kept, size_t at) const;
  void CountBytes();
  void KeepWithinBudget(size_t newest);

  std::vector<TReplayCheckpoint> checkpoints_;  // ascending by Seconds
  size_t budget_;
  double interval_;
  size_t bytes_ = 0;
};

// Each part given back its state of `from`, slot by slot; a part `from` holds nothing
// for is rewound. The clock and the GL state are left as they are.
void RestoreDemoParts(std::span<TDemoPart* const> parts, const TReplayCheckpoint& from);

// Brings `parts` to where the run `from` was kept from has them just before the frame at
// `seconds` (at or after from.Seconds): the states restored (the parts without one
// rewound), then the frame at from.Seconds and the frames of an uninterrupted run at
// `fps` after it and before `seconds` replayed, every one painted. Returns the frame at
// `seconds` as ReplayDemoUpTo does; the clock is left at the last replayed frame.
// `interrupted` as for ReplayDemoUpTo. With `keepInto`, the replayed frames keep
// checkpoints there as a run's frames do (they are painted as the run painted them).
TReplayFrame ReplayDemoFrom(T3dDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                            const TReplayCheckpoint& from, double seconds, double fps,
                            const TBackground& background = {}, const std::function<bool()>& interrupted = {},
                            TReplayCheckpoints* keepInto = nullptr);
