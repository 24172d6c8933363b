// What an edit of the demo drops of development mode's checkpoints (app/dev/dev_checkpoints.h):
// the first moment whose frames may change, from the descriptions before and after.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dev/dev_checkpoints.h"
#include "demo/demo_description.h"
#include "demo/sync_tracks.h"
#include "parts/schedule.h"

namespace {

TPartDescription& Part(TDemoDescription& demo, const std::string& kind) {
  for (TPartDescription& part : demo.Parts)
    if (part.Kind == kind) return part;
  ADD_FAILURE() << "no " << kind;
  return demo.Parts.front();
}

}  // namespace

// A changed part whose change lasts beyond its frames (it keeps state, or a warp draws it)
// counts from its own start (the earlier of before and after), the earliest of several;
// one of its own (the hula) drops nothing; the demo's own settings or other slots count
// from 0.
TEST(DevCheckpoints, AnEditCountsFromTheEarliestStartOfAChangedPart) {
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  struct TCase {
    const char* What;
    std::function<void(TDemoDescription&)> Edit;
    double From;
  };
  const std::vector<TCase> cases = {
      {"nothing", [](TDemoDescription&) {}, INFINITY},
      {"the hula's height", [](TDemoDescription& d) { Part(d, "THula").Settings.push_back({"height", TParamVector{5}}); }, INFINITY},
      {"the hula later", [](TDemoDescription& d) { Part(d, "THula").StartTime = 1500; }, INFINITY},
      {"the sun, drawn into the warp", [](TDemoDescription& d) { Part(d, "TSun").TimeOrigin = 3100; }, 10.0},
      {"the credits' speed", [](TDemoDescription& d) { Part(d, "TCredits").Settings.push_back({"speed", TParamVector{2}}); }, 49.0},
      {"the credits' origin", [](TDemoDescription& d) { Part(d, "TCredits").TimeOrigin = 3100; }, 49.0},
      {"the kub later", [](TDemoDescription& d) { Part(d, "TKub").StartTime = 7400; }, 72.68},
      {"the trumpet earlier", [](TDemoDescription& d) { Part(d, "TTrumpets").StartTime = 3000; }, 30.0},
      {"the kub and the credits",
       [](TDemoDescription& d) {
         Part(d, "TKub").EndTime = 9000;
         Part(d, "TCredits").EndTime = 5000;
       },
       49.0},
      {"the background", [](TDemoDescription& d) { d.Background.Color = TVec3Param{}; }, 0.0},
      {"the tempo", [](TDemoDescription& d) { d.Bpm = 140; }, 0.0},
      {"a part more", [](TDemoDescription& d) { d.Parts.push_back(d.Parts.back()); }, 0.0},
  };
  const TDemoDescription before = BuiltInDemo();
  std::vector<bool> keepsState;
  for (const TPartDescription& part : before.Parts)
    keepsState.push_back(part.Kind == "T8x8Clear" || part.Kind == "TCredits" || part.Kind == "TTrumpets" ||
                         part.Kind == "TKub");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TDemoDescription after = before;
    c.Edit(after);
    EXPECT_EQ(FirstChangedSeconds(before, before.Parts, after, after.Parts, keepsState, registry), c.From);
  }
}

// A track's values change from the key before its first changed key on; a first key, a
// track that came or got its value, count from row 0; the digest follows every key.
TEST(DevCheckpoints, ChangedKeysCountFromTheKeyBeforeTheFirstChangedOne) {
  const std::vector<TSyncKey> keys = {{0, 1.0f, ipLinear}, {16, 2.0f, ipStep}, {32, 0.5f, ipLinear}};
  struct TCase {
    const char* What;
    std::function<void(TSyncTrack&)> Edit;
    double Row;
  };
  const std::vector<TCase> cases = {
      {"nothing", [](TSyncTrack&) {}, INFINITY},
      {"the last key's value", [](TSyncTrack& t) { t.SetKey({32, 0.75f, ipLinear}); }, 16},
      {"a key between", [](TSyncTrack& t) { t.SetKey({24, 1.0f, ipLinear}); }, 16},
      {"a key's interpolation", [](TSyncTrack& t) { t.SetKey({16, 2.0f, ipSmooth}); }, 0},
      {"a key deleted", [](TSyncTrack& t) { t.DeleteKey(32); }, 16},
      {"a key after the last", [](TSyncTrack& t) { t.SetKey({48, 1.0f, ipLinear}); }, 32},
      {"the first key", [](TSyncTrack& t) { t.SetKey({0, 3.0f, ipLinear}); }, 0},
      {"a key before the first", [](TSyncTrack& t) { t.Replace({{8, 1.0f, ipLinear}, {16, 2.0f, ipStep}}); }, 0},
      {"no value any more", [](TSyncTrack& t) { t.Forget(); }, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TSyncTracks tracks;
    tracks.Require("warp:zoom")->Replace(keys);
    tracks.Require("kub:tint")->Replace({{64, 1.0f, ipStep}});
    const std::vector<TTrackKeys> before = TracksNow(&tracks);
    const uint64_t digest = TracksDigest(&tracks);
    c.Edit(*tracks.Require("warp:zoom"));
    EXPECT_EQ(FirstChangedRow(before, TracksNow(&tracks)), c.Row);
    EXPECT_EQ(TracksDigest(&tracks) == digest, std::isinf(c.Row));
  }
  TSyncTracks more;
  more.Require("warp:zoom")->Replace(keys);
  const std::vector<TTrackKeys> one = TracksNow(&more);
  more.Require("sun:glow");
  EXPECT_EQ(FirstChangedRow(one, TracksNow(&more)), 0) << "a track more";
  EXPECT_EQ(TracksDigest(nullptr), 0u);
}

// Where the filler of idle time goes on (app/dev/checkpoint_filler.h): the first gap at or
// after a moment, walked past checkpoints within an interval and a frame and a half of
// each other, from the latest at or before the moment (the demo's start when none is);
// none when they reach the end.
TEST(DevCheckpoints, TheFillerGoesOnFromTheFirstGapAtOrAfterTheMoment) {
  const auto at = [](std::vector<double> seconds) {
    std::vector<TReplayCheckpoint> all;
    for (double s : seconds) all.push_back({.Seconds = s, .LastFrameSeconds = 0.04f, .States = {}});
    return all;
  };
  constexpr double kEnd = 10, kFrame = 0.04;
  struct TCase {
    std::vector<double> Kept;
    double From;
    std::optional<double> Gap;
  };
  const std::vector<TCase> cases = {
      {{}, 3.0, 0.0},                                  // nothing kept: from the start
      {{0, 1, 2}, 0.5, 2.0},                           // the end of the run so far
      {{0, 1, 2, 5, 6}, 0.5, 2.0},                     // a hole before later ones
      {{0, 1, 2, 5, 6}, 5.5, 6.0},                     // after the moment, not before it
      {{0, 1.02, 2.05, 3.1}, 0.0, 3.1},                // within an interval and a frame: no gap
      {{0, 1.2}, 0.0, 0.0},                            // more than that: a gap
      {{4, 5}, 1.0, 0.0},                              // before the first checkpoint: the start
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2.0, std::nullopt},  // they reach the end
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Kept) + " from " + std::to_string(c.From));
    EXPECT_EQ(FirstGapFrom(at(c.Kept), c.From, kEnd, 1.0, kFrame), c.Gap);
  }
}
