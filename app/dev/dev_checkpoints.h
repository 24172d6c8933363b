// dev_checkpoints.h: the checkpoints development mode keeps while the demo plays
// (parts/replay_checkpoints.h), and what drops them: a jump or an edit then replays at
// most about a second from the nearest checkpoint before its moment, not the timeline
// from 0.
//
// The form owns one under --dev (a plain run, --frames and --capture keep none, so they
// draw and cost exactly what they did) and calls it at three points:
//
//   each frame drawn (not a held one), before the parts draw:  checkpoints.BeforeFrame(parts, clock);
//   a jump:     frame = checkpoints.ReplayTo(device, main, parts, seconds, fps, background, interrupted);
//   parts made again: checkpoints.DemoRemade(before, after, registry)  (a demo file read anew), or
//                     checkpoints.DropAll()                            (assets reloaded: who uses a file is not known)
//
// What drops checkpoints: a demo file read anew drops those after the earliest start of a
// part whose description changed (its settings, times, layer, kind or id) and whose
// change lasts beyond its own frames: a part that keeps state across frames (a warp, the
// credits, a shader part with pictures of its own), or one another part draws or shows
// (a warp's linked parts, a picture taken from it), or any part while a part reads
// "below". A change of a part of its own (a title, an image, a model drawn on the
// picture) keeps every checkpoint: the frames before show it anew as they are replayed.
// All go when the demo's own settings (its soundtrack, end, background, tempo) changed or
// the slots no longer match. Reloaded
// assets drop all. The sync editor's keys are watched through their values: a changed
// key drops those after the key before it on its track (from there the track's values
// change), whichever parts read it.
//
// In idle time (TDevCheckpoints::AfterFrame, under --dev) the checkpoints are filled ahead
// of the playhead (app/dev/checkpoint_filler.h): while paused a slice per held frame,
// while playing one when what FillFrameSeconds leaves after the frame is enough for it.
//
// An edit that makes the frames after a moment change (a warp's own settings: its trails
// change from its start) keeps the checkpoints it drops aside as stale: the jump that
// shows the edit replays the last half second or more before its moment from a stale one,
// with the new settings (a picture at once, close to the exact one), and the parts are
// then marked inexact: the run keeps no checkpoints from them. The filler replays the
// exact history from the last good checkpoint meanwhile (a slice every frame, playing
// too); when it has a checkpoint within QuickReplaySeconds of the moment shown, AfterFrame
// answers true and the form jumps there again, which shows the exact picture (byte for
// byte the plain replay's). A newer edit drops what the older one's replay made, and its
// own history is replayed instead (the edits coalesce).
//
// Main thread only, with the device's contexts.
#pragma once

#include <cstdint>
#include <string>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "demo/demo_description.h"
#include "demo/sync_tracks.h"
#include "app/dev/checkpoint_filler.h"
#include "parts/replay_checkpoints.h"

struct TDemoDescription;
struct TDemoParts;
struct TPartDescription;
class TPartRegistry;
class T3dOpenGLDevice;

// The idle time the checkpoints are filled in: while playing, what a frame left of a
// displayed frame's period; while paused, a slice (an interval replayed) per held frame.
inline constexpr double FillFrameSeconds = 1.0 / 60;
// A jump replays from a good checkpoint within this of its moment (about 50 frames at 25
// a second, 75 ms at 640x480 on two cores); further, it shows the edit's quick picture
// from a stale checkpoint when one lies this near.
inline constexpr double QuickReplaySeconds = 2.0;
// How far before the moment the quick picture starts replaying with the new settings, at
// least (at most this and an interval): half a second keeps the edit of a warp on screen
// within 100 ms at the 90th percentile at 640x480 on two cores (bench/jump_bench.cpp).
inline constexpr double QuickPictureSeconds = 0.5;

// The first moment, in seconds, from which the checkpoints kept with the parts made from
// `before` may be wrong for those made from `after` (slots as TDemoParts::Descriptions
// has them; `keepsState` by slot: whether the part made from `after` keeps state across
// frames, TDemoPart::KeepState): +infinity when none, 0 when it cannot be told (see the
// header comment).
double FirstChangedSeconds(const TDemoDescription& before, const std::vector<TPartDescription>& beforeSlots,
                           const TDemoDescription& after, const std::vector<TPartDescription>& afterSlots,
                           const std::vector<bool>& keepsState, const TPartRegistry& registry);

// What a demo read anew may take over from the parts made from `before` (`parts`): each
// part whose description `after` repeats word for word (the same id, kind, times, layer
// and settings, in a demo whose own settings are the same) is used again instead of made
// again, so an edit costs the changed parts' Init, not every part's (the lettered titles
// alone take 40 ms). Nothing is taken over while either demo has a camera part: the
// cameras and the model parts they look from belong together. Empty: make every part.
TPartReuse UnchangedParts(const TDemoParts& parts, const TDemoDescription& before, const TDemoDescription& after,
                          const TPartRegistry& registry);

// A digest of every key of every track (0 for none): equal digests, the same values.
uint64_t TracksDigest(const TSyncTracks* tracks);

// The keys of every track as they were at one moment of the run.
struct TTrackKeys {
  std::string Name;
  bool HasValue = false;
  std::vector<TSyncKey> Keys;
  bool operator==(const TTrackKeys&) const = default;
};
std::vector<TTrackKeys> TracksNow(const TSyncTracks* tracks);
// The first row whose values may differ between `before` and `after`: a track's values
// change from the key before its first changed key on (between two keys the value goes
// from one to the other), from row 0 where that is its first key or a track came or went;
// +infinity when nothing changed.
double FirstChangedRow(const std::vector<TTrackKeys>& before, const std::vector<TTrackKeys>& after);

class TDevCheckpoints {
 public:
  // `rowsPerSecond`: the sync tracks' rows (demo/sync_tracks.h) at the demo's tempo.
  TDevCheckpoints(const TSyncTracks* tracks, double rowsPerSecond, size_t budgetBytes = CheckpointBudgetBytes);

  void BeforeFrame(std::span<TDemoPart* const> parts, const T3dTiming& clock);
  // After a frame was presented, under --dev: fills checkpoints in the time left
  // (`frameSeconds`: what the frame took; `held`: a paused run's held frame). True when
  // the parts show an edit's quick picture and the exact one can now be reached within
  // QuickReplaySeconds: the caller jumps to `playhead` again.
  bool AfterFrame(T3dOpenGLDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                  double playhead, double end, double fps, const TBackground& background, bool held,
                  double frameSeconds);
  // The parts brought to just before the frame at `seconds`, as ReplayDemoUpTo does: from
  // the latest checkpoint before it (its frames keeping checkpoints on the way), or, with
  // none within ReplayPaintSeconds before it, by the plain replay from 0.
  TReplayFrame ReplayTo(T3dDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts, double seconds,
                        double fps, const TBackground& background, const std::function<bool()>& interrupted);
  void DemoRemade(const TDemoDescription& before, const std::vector<TPartDescription>& beforeSlots,
                  const TDemoDescription& after, const std::vector<TPartDescription>& afterSlots,
                  std::span<TDemoPart* const> afterParts, const TPartRegistry& registry);
  void DropAll();

  const TReplayCheckpoints& Store() const { return store_; }
  // Where the last ReplayTo started from, in seconds: a checkpoint's time, or -1 from 0.
  double LastReplayFrom() const { return lastFrom_; }
  // The parts hold an edit's quick picture, not yet the exact one.
  bool Inexact() const { return inexact_; }
  // The checkpoints an edit dropped, kept for its quick picture until the exact one shows.
  const std::vector<TReplayCheckpoint>& Stale() const { return stale_; }
  const TCheckpointFiller& Filler() const { return filler_; }
  // Idle-time filling (and with it the edits' quick pictures) under --dev: on unless
  // cleared (a benchmark's "before").
  bool Filling = true;

 private:
  void DropIfTracksChanged();
  void DropAfter(double seconds, bool keepStale);
  const TReplayCheckpoint* StaleBefore(double seconds, size_t slots) const;

  const TSyncTracks* tracks_;
  double rowsPerSecond_;
  uint64_t tracksDigest_;
  std::vector<TTrackKeys> tracksKeys_;
  TReplayCheckpoints store_;
  double lastFrom_ = -1;
  std::vector<TReplayCheckpoint> stale_;  // ascending by Seconds
  bool inexact_ = false;
  TCheckpointFiller filler_;
  bool fills_ = false;        // AfterFrame is called with Filling: frame starts, stale checkpoints, quick pictures
  bool fillerIdle_ = false;   // the filler found no gap: nothing to fill until a drop
  std::optional<TReplayCheckpoint> frameStart_;  // the parts before the run's last frame
};
