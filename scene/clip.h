// clip.h: TgrClip, one named animation of a scene file (the CLIP chunk), so a file can
// hold several and a model part can choose one.
//
// The file's own CTRL chunks are its first animation, as they always were; a reader that
// knows nothing of clips skips CLIP chunks by their size and plays that one. A CLIP
// chunk either names the file's own animation (FileOwn: it carries no tracks) or carries
// a whole other animation: one track for every animated transform of the file, each in
// the CTRL payload's layout, whose TargetID says which transform it replaces. Choosing
// a clip (TgrLoader::UseClip) moves its tracks into the file's animated transforms.
//
//   auto clip = std::make_shared<TgrClip>();
//   clip->Read(stream, false);   // CLIP payload; the loader consumed the header
//
// Read makes no GL calls; the tracks are never painted from here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scene/anim_prs.h"
#include "scene/tree.h"

class TgrClip : public TgrTree {
  DW_GR_NODE_CLASS()

  bool FileOwn = false;  // the clip is the file's own CTRL chunks
  std::vector<std::shared_ptr<TgrAnimPRS>> Tracks;

  // CLIP payload: name length and name, Flags (bit 0: FileOwn), TrackCount, then
  // TrackCount CTRL payloads (tracks are read only with FileOwn clear). Raises
  // EStreamError at the offending bytes for a negative or oversized count, a name
  // that runs past the end, or a track whose keys are of an unknown layout.
  bool Read(TStream& stream, bool withHeader) override;
};
