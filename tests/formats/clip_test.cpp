// Clips of a scene file (CLIP chunks) through TgrLoader: named, chosen, playing their own
// tracks; a reader that does not know the chunk skips it and plays the file's own
// animation; damaged clips are refused at their bytes. No GL: nothing here paints.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <cstring>

#include "formats/loader.h"
#include "formats/y3d_writer.h"
#include "scene/anim_prs.h"
#include "scene/deformer.h"
#include "scene/scene.h"

namespace {

// A mesh "M" moved by its own animation to x = 1 at time 100, and a clip "far" that
// moves it to x = 7 at time 200; the own one is named "near".
std::vector<uint8_t> TwoClips() {
  TY3dWriter w;
  TY3dMesh mesh;
  mesh.Head = {1, 0, 0, "M"};
  mesh.Format = 0x2;
  mesh.Vertices = {0, 0, 0};
  w.Add(mesh);
  w.Add(TY3dAnimTransform{.ID = 5, .Target = 1, .Kind = 2, .FrameStep = 100, .Keys = {{{0, 0, 0}}, {{1, 0, 0}}}});
  w.Add(TY3dClip{.Name = "near", .FileOwn = true});
  w.Add(TY3dClip{.Name = "far",
                 .Tracks = {{.ID = 5, .Target = 1, .Kind = 2, .FrameStep = 100, .Keys = {{{0, 0, 0}}, {{3, 0, 0}}, {{7, 0, 0}}}}}});
  return w.Bytes();
}

// Where the mesh stands at `hundredths` with clip `clip` in place, and how long it plays.
struct TPose {
  double X, Length;
};
TPose PoseOf(TgrLoader& loader, const std::vector<uint8_t>& bytes, int clip, double hundredths) {
  TStream stream(bytes, "clips.y3d");
  loader.LoadFromStream(stream);
  loader.UseClip(clip);
  std::shared_ptr<TgrTree> object = loader.BuildObject("M");
  PoseModel(*object, hundredths);
  const auto& anim = static_cast<const TgrAnimPRS&>(*loader.AnimTransforms->Child(0));
  return {anim.CurrentMatrix()[12], ModelClipLength(*object)};
}

TEST(ClipTest, AClipIsFoundByNameOrNumberAndPlaysItsOwnTracksForItsOwnLength) {
  struct Case { const char* name; int index; double at, x, length; };
  const Case cases[] = {
      {"near", 0, 100, 1, 100}, {"1", 0, 50, 0.5, 100}, {"far", 1, 100, 3, 200}, {"2", 1, 200, 7, 200},
  };
  for (const Case& c : cases) {
    TgrLoader loader;
    loader.RegisterStandardChunks();
    TStream stream(TwoClips(), "clips.y3d");
    loader.LoadFromStream(stream);
    EXPECT_EQ(loader.ClipNames(), (std::vector<std::string>{"near", "far"}));
    ASSERT_EQ(loader.FindClip(c.name), c.index) << c.name;
    const TPose pose = PoseOf(loader, TwoClips(), c.index, c.at);
    EXPECT_NEAR(pose.X, c.x, 1e-5) << c.name;
    EXPECT_DOUBLE_EQ(pose.Length, c.length) << c.name;
  }
  TgrLoader loader;
  loader.RegisterStandardChunks();
  TStream stream(TwoClips(), "clips.y3d");
  loader.LoadFromStream(stream);
  for (const char* missing : {"0", "3", "Far", "", "-1"}) EXPECT_EQ(loader.FindClip(missing), -1) << missing;
}

TEST(ClipTest, AReaderThatDoesNotKnowClipsSkipsThemAndPlaysTheFilesOwnAnimation) {
  TgrLoader loader;
  loader.RegisterStandardChunks();
  loader.RegisterChunk(nullptr, GOAT, CLIP);  // as readers made before clips were
  const TPose pose = PoseOf(loader, TwoClips(), 1, 100);
  EXPECT_TRUE(loader.ClipNames().empty());
  EXPECT_EQ(loader.Meshes->Count(), 1);
  EXPECT_NEAR(pose.X, 1, 1e-5);
}

TEST(ClipTest, DamagedClipsAreRefusedAtTheirBytes) {
  struct Case { std::vector<int32_t> words; const char* reason; size_t at; };
  // Payload words after the header; the chunk starts at byte 0.
  const Case cases[] = {
      {{-1}, "negative clip name length -1", 20},
      {{0, 0, -2}, "negative clip track count -2", 28},
      {{0, 0, 1000}, "clip track count 1000 runs past the end", 28},
      {{4, 0x41, 0, 1, 5, 1, 7, 9, 0, 0, 0}, "track 0 of clip 'A' has keys of an unknown layout", 36},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> payload(c.words.size() * 4);
    std::memcpy(payload.data(), c.words.data(), payload.size());
    TY3dWriter w;
    w.AddRaw(CLIP, payload);
    w.AddRaw(0x554E4B4E, std::vector<uint8_t>(32, 0));  // room for what a count claims
    TgrLoader loader;
    loader.RegisterStandardChunks();
    TStream stream(w.Bytes(), "bad.y3d");
    try {
      loader.LoadFromStream(stream);
      ADD_FAILURE() << c.reason;
    } catch (const ELoadError& e) {
      EXPECT_EQ(e.Reason(), c.reason);
      EXPECT_EQ(e.Offset(), c.at) << c.reason;
    }
  }
}

}  // namespace
