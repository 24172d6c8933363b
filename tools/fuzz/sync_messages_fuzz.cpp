// libFuzzer target: any bytes as what a sync editor sends. The first byte is the number
// of tracks asked for, the second the size of the pieces the rest arrives in. The reader
// must either give messages within the protocol's limits or fail with a message, never
// both, and the tracks the messages change must stay ascending by row and answer every
// row with a finite value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "demo/sync_messages.h"
#include "demo/sync_tracks.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckTrack(const TSyncTrack& track) {
  const std::vector<TSyncKey>& keys = track.Keys();
  for (size_t i = 1; i < keys.size(); ++i) Check(keys[i - 1].Row < keys[i].Row);
  for (double row : {-1.0, 0.0, 0.5, 7.25, 1e3, double(SyncMaxRow) + 10})
    Check(std::isfinite(track.ValueAt(row)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t trackCount = data[0] % 8;
  const size_t piece = size_t(data[1] % 32) + 1;
  data += 2;
  size -= 2;

  TSyncTracks tracks;
  for (size_t i = 0; i < trackCount; ++i) tracks.Require("track" + std::to_string(i));
  TSyncMessageReader reader;
  reader.SetTrackCount(trackCount);
  for (size_t at = 0; at < size; at += piece) {
    reader.Feed(data + at, std::min(piece, size - at));
    TSyncMessage m;
    TSyncMessageReader::TResult result;
    while ((result = reader.Next(m)) == TSyncMessageReader::Message) {
      Check(!reader.Failed() && reader.Greeted());
      Check(m.Row <= SyncMaxRow);
      if (m.Command == TSyncCommand::SetKey || m.Command == TSyncCommand::DeleteKey) Check(m.Track < trackCount);
      if (m.Command == TSyncCommand::SetKey) {
        Check(std::isfinite(m.Value) && m.Interpolation <= ipRamp);
        tracks.All()[m.Track]->SetKey({m.Row, m.Value, m.Interpolation});
      } else if (m.Command == TSyncCommand::DeleteKey) {
        tracks.All()[m.Track]->DeleteKey(m.Row);
      }
    }
    Check((result == TSyncMessageReader::Malformed) == reader.Failed());
    Check(!reader.Failed() || !reader.Error().empty());
    if (reader.Failed()) break;
  }
  for (const auto& track : tracks.All()) CheckTrack(*track);
  return 0;
}
