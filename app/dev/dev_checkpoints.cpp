#include "app/dev/dev_checkpoints.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>

#include "demo/demo_description.h"
#include "demo/demo_file.h"
#include "demo/sync_tracks.h"

namespace {

// What a demo file says of the demo without its parts, or of one part alone: equal
// texts, the same frames.
std::string DemoText(const TDemoDescription& demo, const TPartRegistry& registry) {
  TDemoDescription alone = demo;
  alone.Parts.clear();
  return WriteDemoText(alone, registry);
}

std::string PartText(const TDemoDescription& demo, const TPartDescription& part, const TPartRegistry& registry) {
  TDemoDescription alone = demo;
  alone.Parts = {part};
  return WriteDemoText(alone, registry);
}

// FNV-1a over the bytes of `value`.
template <class T>
void Mix(uint64_t& digest, const T& value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (unsigned char b : bytes) digest = (digest ^ b) * 1099511628211ull;
}

// The ids other parts of `slots` link to (draw, show the picture of), and whether a part
// reads what the parts below it drew ("below").
void LinkedIds(const std::vector<TPartDescription>& slots, const TPartRegistry& registry, std::set<std::string>& ids,
               bool& readsBelow) {
  for (const TPartDescription& part : slots) {
    const TPartClass* kind = registry.Find(part.Kind);
    for (const TPartSetting& setting : part.Settings) {
      const auto* text = std::get_if<std::string>(&setting.Value);
      if (text && *text == "below") readsBelow = true;
      const TParamDef* def = kind ? FindPartParam(*kind, part, setting.Name) : nullptr;
      if (!def || !def->IsLink()) continue;
      if (text) ids.insert(*text);
      if (const auto* list = std::get_if<std::vector<std::string>>(&setting.Value)) ids.insert(list->begin(), list->end());
    }
  }
}

}  // namespace

double FirstChangedSeconds(const TDemoDescription& before, const std::vector<TPartDescription>& beforeSlots,
                           const TDemoDescription& after, const std::vector<TPartDescription>& afterSlots,
                           const std::vector<bool>& keepsState, const TPartRegistry& registry) {
  if (beforeSlots.size() != afterSlots.size() || DemoText(before, registry) != DemoText(after, registry)) return 0;
  std::set<std::string> linked;
  bool readsBelow = false;
  LinkedIds(beforeSlots, registry, linked, readsBelow);
  LinkedIds(afterSlots, registry, linked, readsBelow);
  double first = INFINITY;
  for (size_t slot = 0; slot < afterSlots.size(); ++slot) {
    const TPartDescription& was = beforeSlots[slot];
    const TPartDescription& is = afterSlots[slot];
    if (was.Kind.empty() && is.Kind.empty()) continue;  // an empty slot stays empty
    const bool same = was.Kind == is.Kind && was.Id == is.Id &&
                      PartText(before, was, registry) == PartText(after, is, registry);
    if (same) continue;
    // A part of its own with no state across frames changes its own frames only.
    const bool lasts = was.Kind != is.Kind || readsBelow || slot >= keepsState.size() || keepsState[slot] ||
                       linked.count(was.Id) || linked.count(is.Id);
    if (!lasts) continue;
    // A part that was not there before its start changes nothing before it.
    const double from = std::min(was.Kind.empty() ? INFINITY : was.StartTime, is.Kind.empty() ? INFINITY : is.StartTime);
    first = std::min(first, std::max(0.0, from / 100.0));
  }
  return first;
}

TPartReuse UnchangedParts(const TDemoParts& parts, const TDemoDescription& before, const TDemoDescription& after,
                          const TPartRegistry& registry) {
  const auto hasCamera = [](const TDemoDescription& demo) {
    return std::any_of(demo.Parts.begin(), demo.Parts.end(), [](const TPartDescription& p) { return p.Kind == "camera"; });
  };
  if (hasCamera(before) || hasCamera(after) || DemoText(before, registry) != DemoText(after, registry)) return {};
  struct TMade {
    std::string Text;
    TDemoPart* Part;
  };
  auto made = std::make_shared<std::map<std::string, TMade>>();
  for (size_t slot = 0; slot < parts.Parts.size(); ++slot)
    if (parts.Parts[slot])
      (*made)[parts.Descriptions[slot].Id] = {PartText(before, parts.Descriptions[slot], registry), parts.Parts[slot]};
  return [made, after, &registry](const TPartDescription& part) -> TDemoPart* {
    const auto found = made->find(part.Id);
    if (found == made->end() || found->second.Text != PartText(after, part, registry)) return nullptr;
    TDemoPart* again = found->second.Part;
    made->erase(found);  // once
    return again;
  };
}

uint64_t TracksDigest(const TSyncTracks* tracks) {
  if (!tracks) return 0;
  uint64_t digest = 14695981039346656037ull;
  for (const auto& track : tracks->All()) {
    for (char c : track->Name) Mix(digest, c);
    Mix(digest, track->HasValue());
    for (const TSyncKey& key : track->Keys()) {
      Mix(digest, key.Row);
      Mix(digest, key.Value);
      Mix(digest, key.Interpolation);
    }
  }
  return digest;
}

std::vector<TTrackKeys> TracksNow(const TSyncTracks* tracks) {
  std::vector<TTrackKeys> now;
  if (tracks)
    for (const auto& track : tracks->All()) now.push_back({track->Name, track->HasValue(), track->Keys()});
  return now;
}

double FirstChangedRow(const std::vector<TTrackKeys>& before, const std::vector<TTrackKeys>& after) {
  if (before.size() != after.size()) return 0;
  double first = INFINITY;
  for (size_t t = 0; t < after.size(); ++t) {
    const TTrackKeys& was = before[t];
    const TTrackKeys& is = after[t];
    if (was.Name != is.Name || was.HasValue != is.HasValue) return 0;
    size_t i = 0;
    while (i < was.Keys.size() && i < is.Keys.size() && was.Keys[i] == is.Keys[i]) ++i;
    if (i == was.Keys.size() && i == is.Keys.size()) continue;
    first = std::min(first, i == 0 ? 0.0 : double(is.Keys[i - 1].Row));
  }
  return first;
}

TDevCheckpoints::TDevCheckpoints(const TSyncTracks* tracks, double rowsPerSecond, size_t budgetBytes)
    : tracks_(tracks),
      rowsPerSecond_(rowsPerSecond),
      tracksDigest_(TracksDigest(tracks)),
      tracksKeys_(TracksNow(tracks)),
      store_(budgetBytes) {}

void TDevCheckpoints::DropIfTracksChanged() {
  if (!tracks_) return;
  const uint64_t digest = TracksDigest(tracks_);
  if (digest == tracksDigest_) return;
  std::vector<TTrackKeys> now = TracksNow(tracks_);
  const double row = FirstChangedRow(tracksKeys_, now);
  tracksDigest_ = digest;
  tracksKeys_ = std::move(now);
  // The same parts read other values: what they held looks close to the new history.
  if (row == 0 || !(rowsPerSecond_ > 0))
    DropAfter(0, fills_);
  else if (std::isfinite(row))
    DropAfter(row / rowsPerSecond_, fills_);
}

void TDevCheckpoints::DropAll() {
  frameStart_.reset();
  fillerIdle_ = false;
  store_.Clear();
  stale_.clear();
}

// The checkpoints after `seconds` go; with `keepStale` into the stale ones, each nearer
// than half an interval to one dropped now giving way to it.
void TDevCheckpoints::DropAfter(double seconds, bool keepStale) {
  fillerIdle_ = false;
  std::vector<TReplayCheckpoint> dropped;
  if (keepStale)
    for (const TReplayCheckpoint& c : store_.All())
      if (c.Seconds > seconds) dropped.push_back(c);
  store_.DropAfter(seconds);
  if (!keepStale) return stale_.clear();
  const double near = store_.IntervalSeconds() / 2;
  for (TReplayCheckpoint& old : stale_) {
    const bool covered = std::any_of(dropped.begin(), dropped.end(),
                                     [&](const TReplayCheckpoint& c) { return std::abs(c.Seconds - old.Seconds) < near; });
    if (!covered) dropped.push_back(std::move(old));
  }
  std::sort(dropped.begin(), dropped.end(),
            [](const TReplayCheckpoint& a, const TReplayCheckpoint& b) { return a.Seconds < b.Seconds; });
  stale_ = std::move(dropped);
}

// The stale checkpoint the quick picture of `seconds` replays from: the latest at least
// QuickPictureSeconds before it, else the latest before it, within QuickReplaySeconds.
const TReplayCheckpoint* TDevCheckpoints::StaleBefore(double seconds, size_t slots) const {
  const TReplayCheckpoint *early = nullptr, *late = nullptr;
  for (const TReplayCheckpoint& c : stale_) {
    if (c.Seconds > seconds) break;
    if (c.States.size() != slots || seconds - c.Seconds > QuickReplaySeconds) continue;
    late = &c;
    if (c.Seconds <= seconds - QuickPictureSeconds) early = &c;
  }
  return early ? early : late;
}

void TDevCheckpoints::BeforeFrame(std::span<TDemoPart* const> parts, const T3dTiming& clock) {
  DropIfTracksChanged();
  // A quick picture's frames are not the exact history: none is kept from them.
  if (!inexact_) store_.Keep(parts, clock.Total, clock.LastFrameTime);
  // Where the filler puts the parts back to after its slice.
  if (fills_ && !fillerIdle_) frameStart_ = TCheckpointFiller::KeepParts(parts, clock.Total, clock.LastFrameTime);
}

bool TDevCheckpoints::AfterFrame(T3dOpenGLDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                                 double playhead, double end, double fps, const TBackground& background, bool held,
                                 double frameSeconds) {
  fills_ = Filling;
  if (!Filling) return false;
  DropIfTracksChanged();
  // Paused, a slice a held frame; playing, only what the frame left of its period, except
  // that an edit's exact picture is replayed a slice a frame whatever the frame rate.
  const double slice = held || inexact_ ? INFINITY : FillFrameSeconds - frameSeconds;
  if (frameStart_ && !fillerIdle_) {
    fillerIdle_ = !filler_.Fill(device, mainContext, parts, store_, playhead, end, fps, background, slice, *frameStart_);
    // Idle, the frames keep no start; a drop wakes the filler, the next frame keeps one.
    if (fillerIdle_) frameStart_.reset();
  }
  if (!inexact_) return false;
  const TReplayCheckpoint* exact = store_.Before(playhead, parts.size());
  return exact && playhead - exact->Seconds <= QuickReplaySeconds;
}

TReplayFrame TDevCheckpoints::ReplayTo(T3dDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                                       double seconds, double fps, const TBackground& background,
                                       const std::function<bool()>& interrupted) {
  DropIfTracksChanged();
  frameStart_.reset();  // the parts go elsewhere: the next frame drawn keeps its start
  const TReplayCheckpoint* from = store_.Before(seconds, parts.size());
  // An edit's moment far from any good checkpoint: its quick picture, half a second or
  // more replayed with the new settings from a checkpoint of before the edit; only where
  // the filler will replay the exact one (under --dev, from a good checkpoint before).
  if (fills_ && from && seconds - from->Seconds > QuickReplaySeconds)
    if (const TReplayCheckpoint* stale = StaleBefore(seconds, parts.size())) {
      const TReplayCheckpoint start = *stale;
      lastFrom_ = start.Seconds;
      inexact_ = true;
      return ReplayDemoFrom(device, mainContext, parts, start, seconds, fps, background, interrupted);
    }
  inexact_ = false;
  stale_.clear();
  // Painting from a checkpoint further back than the plain replay paints costs more than it.
  if (from && seconds - from->Seconds > ReplayPaintSeconds) from = nullptr;
  lastFrom_ = from ? from->Seconds : -1;
  if (!from) return ReplayDemoUpTo(device, mainContext, parts, seconds, fps, background, interrupted);
  // The frames replayed from a checkpoint are the run's own: they keep checkpoints too.
  const TReplayCheckpoint start = *from;
  return ReplayDemoFrom(device, mainContext, parts, start, seconds, fps, background, interrupted, &store_);
}

void TDevCheckpoints::DemoRemade(const TDemoDescription& before, const std::vector<TPartDescription>& beforeSlots,
                                 const TDemoDescription& after, const std::vector<TPartDescription>& afterSlots,
                                 std::span<TDemoPart* const> afterParts, const TPartRegistry& registry) {
  rowsPerSecond_ = SyncRowsPerSecond(after.Bpm, after.RowsPerBeat);
  frameStart_.reset();  // the states of the parts before: the next frame keeps the new ones
  std::vector<bool> keepsState;
  for (TDemoPart* part : afterParts) keepsState.push_back(part && part->KeepState() != nullptr);
  const double from = FirstChangedSeconds(before, beforeSlots, after, afterSlots, keepsState, registry);
  // The parts in the same slots, of the same kinds: what they held looks close to what
  // they will hold, for the edit's quick picture; and the checkpoint at 0, kept before
  // the run's first frame, holds what they start from whatever their settings (a part
  // whose picture changed size is not given the old one), so the history can be
  // replayed from it.
  bool sameKinds = beforeSlots.size() == afterSlots.size();
  for (size_t slot = 0; sameKinds && slot < afterSlots.size(); ++slot)
    sameKinds = beforeSlots[slot].Kind == afterSlots[slot].Kind;
  if (std::isfinite(from)) DropAfter(from == 0 && !sameKinds ? -1 : from, sameKinds && fills_);
}
