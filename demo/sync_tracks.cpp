#include "demo/sync_tracks.h"

#include <algorithm>

#include "demo/demo_description.h"

namespace {

class TTrackSource : public TValueSource {
 public:
  TTrackSource(std::shared_ptr<const TSyncTrack> track, double rowsPerSecond)
      : track_(std::move(track)), rowsPerSecond_(rowsPerSecond) {}

  std::optional<double> ValueAt(double demoSeconds) const override {
    if (!track_->HasValue()) return std::nullopt;
    return track_->ValueAt(demoSeconds * rowsPerSecond_);
  }

 private:
  std::shared_ptr<const TSyncTrack> track_;
  double rowsPerSecond_;
};

auto RowBelow(uint32_t row) {
  return [row](const TSyncKey& key) { return key.Row < row; };
}

}  // namespace

void TSyncTrack::SetKey(const TSyncKey& key) {
  hasValue_ = true;
  const auto at = std::partition_point(keys_.begin(), keys_.end(), RowBelow(key.Row));
  if (at != keys_.end() && at->Row == key.Row)
    *at = key;
  else
    keys_.insert(at, key);
}

void TSyncTrack::DeleteKey(uint32_t row) {
  const auto at = std::partition_point(keys_.begin(), keys_.end(), RowBelow(row));
  if (at != keys_.end() && at->Row == row) keys_.erase(at);
}

void TSyncTrack::Replace(std::vector<TSyncKey> keys) {
  keys_ = std::move(keys);
  hasValue_ = true;
}

void TSyncTrack::Forget() {
  keys_.clear();
  hasValue_ = false;
}

double TSyncTrack::ValueAt(double row) const {
  if (keys_.empty()) return 0.0;
  // The first key after `row`: the way to it starts at the key before.
  const auto next =
      std::upper_bound(keys_.begin(), keys_.end(), row, [](double r, const TSyncKey& key) { return r < key.Row; });
  if (next == keys_.begin()) return keys_.front().Value;
  if (next == keys_.end()) return keys_.back().Value;
  const TSyncKey& from = *(next - 1);
  const double t = (row - from.Row) / (double(next->Row) - double(from.Row));
  return Interpolate(from.Value, next->Value, t, from.Interpolation);
}

std::shared_ptr<TSyncTrack> TSyncTracks::Require(const std::string& name) {
  if (std::shared_ptr<TSyncTrack> known = Find(name)) return known;
  auto track = std::make_shared<TSyncTrack>(name);
  tracks_.push_back(track);
  if (OnNewTrack) OnNewTrack(*track);
  return track;
}

std::shared_ptr<TSyncTrack> TSyncTracks::Find(std::string_view name) const {
  for (const auto& track : tracks_)
    if (track->Name == name) return track;
  return nullptr;
}

std::shared_ptr<const TValueSource> TrackValueSource(std::shared_ptr<const TSyncTrack> track, double rowsPerSecond) {
  return std::make_shared<TTrackSource>(std::move(track), rowsPerSecond);
}

std::vector<std::string> BoundTrackNames(const TDemoDescription& demo) {
  std::vector<std::string> names;
  auto add = [&names](const TTrackBinding& binding) {
    for (const std::string& name : binding.Names)
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  add(demo.BackgroundTracks);
  for (const TPartDescription& part : demo.Parts)
    for (const TPartSetting& setting : part.Settings)
      if (const auto* binding = std::get_if<TTrackBinding>(&setting.Value)) add(*binding);
  return names;
}
