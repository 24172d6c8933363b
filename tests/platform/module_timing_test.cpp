// Song positions of a module through libopenmpt, on the MOD of known times written by
// tests/support/mod_writer.h: ORDER:ROW to seconds across speed changes and pattern
// breaks, positions the song never reaches, and the row playing at a time.
#include <gtest/gtest.h>

#include <string>

#include "platform/module_timing.h"
#include "tests/support/mod_writer.h"
#include "tests/support/temp_dir.h"

namespace {

class ModuleTimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = dir_.File("song.mod");
    ASSERT_TRUE(WriteModFile(path, ModBrokenPatternsSong()));
    std::string error;
    ASSERT_TRUE(song_.Open(path, error)) << error;
  }
  TTempDir dir_{"dw_timing"};
  TModuleTiming song_;
};

TEST(SongPosition, ReadsAndWritesOrderColonRow) {
  struct TCase {
    const char* Text;
    bool Ok;
    TSongPosition Position;
  };
  for (const TCase& c : {TCase{"4:00", true, {4, 0}}, TCase{"12:32", true, {12, 32}}, TCase{"0:5", true, {0, 5}},
                         TCase{"4", false, {}}, TCase{":3", false, {}}, TCase{"3:", false, {}},
                         TCase{"-1:00", false, {}}, TCase{"1:2:3", false, {}}, TCase{"a:00", false, {}}}) {
    TSongPosition p{-7, -7};
    EXPECT_EQ(ParseSongPosition(c.Text, p), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(p, c.Position) << c.Text;
    }
  }
  EXPECT_EQ(FormatSongPosition({4, 0}), "4:00");
  EXPECT_EQ(FormatSongPosition({12, 32}), "12:32");
}

TEST_F(ModuleTimingTest, PositionsFollowTheSongsSpeedAndBreaks) {
  EXPECT_NEAR(song_.SongSeconds(), ModBrokenPatternsSeconds, 1e-9);
  EXPECT_EQ(song_.Orders(), 3);
  EXPECT_EQ(song_.Channels(), 4);
  struct TCase {
    TSongPosition Position;
    double Seconds;
  };
  const double fast = ModRowSeconds(3, 125), slow = ModRowSeconds(6, 125);
  for (const TCase& c : {TCase{{0, 0}, 0.0}, TCase{{0, 16}, 16 * fast}, TCase{{0, 31}, 31 * fast},
                         TCase{{1, 0}, 32 * fast}, TCase{{1, 15}, 32 * fast + 15 * slow},
                         TCase{{2, 0}, 32 * fast + 16 * slow}, TCase{{2, 31}, 63 * fast + 16 * slow}}) {
    const std::optional<double> at = song_.SecondsAt(c.Position);
    ASSERT_TRUE(at) << FormatSongPosition(c.Position);
    EXPECT_NEAR(*at, c.Seconds, 1e-9) << FormatSongPosition(c.Position);
  }
  // Rows after a pattern break, an order past the list, a row past the pattern.
  for (TSongPosition never : {TSongPosition{0, 32}, TSongPosition{1, 16}, TSongPosition{2, 63}, TSongPosition{3, 0},
                              TSongPosition{0, 64}})
    EXPECT_FALSE(song_.SecondsAt(never)) << FormatSongPosition(never);
}

TEST_F(ModuleTimingTest, TheRowPlayingAtATime) {
  struct TCase {
    double Seconds;
    TSongPosition Position;
  };
  for (const TCase& c : {TCase{0.0, {0, 0}}, TCase{0.059, {0, 0}}, TCase{0.0601, {0, 1}}, TCase{1.95, {1, 0}},
                         TCase{3.83, {1, 15}}, TCase{3.84, {2, 0}}, TCase{5.75, {2, 31}}, TCase{100, {2, 31}}})
    EXPECT_EQ(FormatSongPosition(song_.PositionAt(c.Seconds)), FormatSongPosition(c.Position)) << c.Seconds;
}

TEST(ModuleTiming, RefusesWhatIsNoModule) {
  TTempDir dir("dw_timing");
  const std::string path = dir.File("tune.mod");
  { std::FILE* f = std::fopen(path.c_str(), "wb"); std::fputs("not a module at all", f); std::fclose(f); }
  TModuleTiming song;
  std::string error;
  EXPECT_FALSE(song.Open(path, error));
  EXPECT_EQ(error, path + ": not a tracker module");
  EXPECT_FALSE(song.SecondsAt({0, 0}));
}

}  // namespace
