#include "scene/clip.h"

#include <cstring>
#include <string>

DW_GR_DEFINE_NODE_CLASS(TgrClip, TgrTree);

namespace {

constexpr int32_t kFileOwn = 1;
constexpr size_t kSmallestTrack = 28;  // a CTRL payload of no keys: seven words

int32_t ReadClipCount(TStream& stream, const char* what, size_t smallestEach) {
  const size_t at = stream.Position();
  const int32_t count = stream.ReadInt32();
  if (count < 0) throw EStreamError(std::string("negative ") + what + " " + std::to_string(count), at);
  if (smallestEach > 0 && size_t(count) > stream.Remaining() / smallestEach)
    throw EStreamError(std::string(what) + " " + std::to_string(count) + " runs past the end", at);
  return count;
}

}  // namespace

bool TgrClip::Read(TStream& stream, bool withHeader) {
  SkipChunkHeader(stream, withHeader);
  const int32_t nameLength = ReadClipCount(stream, "clip name length", 1);
  Name.assign(size_t(nameLength), '\0');
  stream.Read(Name.data(), Name.size());
  Name.resize(std::strlen(Name.c_str()));
  const int32_t flags = stream.ReadInt32();
  FileOwn = (flags & kFileOwn) != 0;
  const int32_t tracks = ReadClipCount(stream, "clip track count", FileOwn ? 0 : kSmallestTrack);
  Tracks.clear();
  if (FileOwn) return false;
  for (int32_t t = 0; t < tracks; ++t) {
    const size_t at = stream.Position();
    auto track = std::make_shared<TgrAnimPRS>();
    track->Read(stream, false);
    // Inside a clip there is no chunk size to skip an unknown layout by.
    if (track->UnreadPayload)
      throw EStreamError("track " + std::to_string(t) + " of clip '" + Name + "' has keys of an unknown layout", at);
    Tracks.push_back(std::move(track));
  }
  return false;
}
