// sync_tracks.h: the tracks of a sync editor, as the demo holds them. A track is a
// column of the editor's grid: keys at whole rows, each with a value and the
// interpolation that shapes the way to the next key (part_params.h's four, which are
// the editors'). Rows count time at the demo's tempo:
//
//   row = seconds × bpm / 60 × rows_per_beat
//
// Between keys k0 (row r0, value a, interpolation i) and k1 (row r1, value b) the value
// at row r is Interpolate(a, b, (r − r0)/(r1 − r0), i); before the first key it is the
// first key's value, from the last key on the last key's; a track without keys is 0.
//
// Parameters bound to a track (`zoom = { track = "warp:zoom" }` in a demo file) read it
// through a TValueSource (TrackValueSource) at the frame's demo time. A track that has
// never been given keys has no value, and the parameter keeps its own; a run of a demo
// file gives every track its keys before the first frame (demo/sync_session.h: a track
// without a file, or whose file is refused, has none and is 0, as in the editors'
// players). The editor's link (demo/sync_session.h) and the files (demo/sync_files.h)
// change tracks in place between frames; what the parts read is always the latest.
//
//   TSyncTracks tracks;
//   std::shared_ptr<TSyncTrack> zoom = tracks.Require("warp:zoom");
//   zoom->SetKey({0, 1.0f, ipLinear}); zoom->SetKey({32, 2.0f, ipStep});
//   zoom->ValueAt(16.0);   // 1.5
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parts/part_params.h"

struct TDemoDescription;

// Rows above this are refused everywhere (files, the editor): 2^24 rows are hours of
// any tempo, and a float still counts every row below it exactly.
inline constexpr uint32_t SyncMaxRow = (1u << 24) - 1;
// Keys a track may hold at most: a peer that sends more is not an editor.
inline constexpr size_t SyncMaxKeys = 1u << 20;

struct TSyncKey {
  uint32_t Row = 0;
  float Value = 0;
  TInterpolation Interpolation = ipStep;

  bool operator==(const TSyncKey&) const = default;
};

class TSyncTrack {
 public:
  explicit TSyncTrack(std::string name) : Name(std::move(name)) {}

  const std::string Name;

  // The keys, ascending by row, one per row at most.
  const std::vector<TSyncKey>& Keys() const { return keys_; }
  // Whether the track was ever given its keys (a file, a project, an editor): without,
  // parameters bound to it keep their own values.
  bool HasValue() const { return hasValue_; }

  // Puts `key` at its row, replacing the key there. The track has a value from now on.
  void SetKey(const TSyncKey& key);
  // Removes the key at `row`, if any.
  void DeleteKey(uint32_t row);
  // All keys replaced by `keys` (ascending by row, one per row); the track has a value.
  void Replace(std::vector<TSyncKey> keys);
  // No keys, and no value: parameters bound to it keep their own again.
  void Forget();

  // The value at a fractional row (see the header comment).
  double ValueAt(double row) const;

 private:
  std::vector<TSyncKey> keys_;
  bool hasValue_ = false;
};

// The tracks of a run, in the order they were first asked for.
class TSyncTracks {
 public:
  // Called for each track as it is made (e.g. to read its file).
  std::function<void(TSyncTrack&)> OnNewTrack;

  // The track named `name`, made (without keys or value) when there is none yet.
  std::shared_ptr<TSyncTrack> Require(const std::string& name);
  std::shared_ptr<TSyncTrack> Find(std::string_view name) const;
  const std::vector<std::shared_ptr<TSyncTrack>>& All() const { return tracks_; }

 private:
  std::vector<std::shared_ptr<TSyncTrack>> tracks_;
};

// Rows per second of demo time at `bpm` beats a minute and `rowsPerBeat` rows a beat.
inline double SyncRowsPerSecond(double bpm, double rowsPerBeat) { return bpm / 60.0 * rowsPerBeat; }

// What a parameter bound to `track` reads: its value at demo seconds × rowsPerSecond,
// or none while the track has no value.
std::shared_ptr<const TValueSource> TrackValueSource(std::shared_ptr<const TSyncTrack> track, double rowsPerSecond);

// The tracks `demo` binds, each once, in the order the file names them (the
// background's first, then the parts' in order).
std::vector<std::string> BoundTrackNames(const TDemoDescription& demo);
