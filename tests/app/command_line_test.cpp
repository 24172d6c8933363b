// The command line: what each option sets, and every way an argument can be wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {
TParseResult Parse(const std::vector<std::string>& args, TCommandLine& o, std::string& error) {
  return ParseCommandLine(args, o, error);
}
}  // namespace

TEST(CommandLine, NoArgumentsIsThePlainDemo) {
  TCommandLine o;
  std::string error;
  ASSERT_EQ(Parse({}, o, error), prRun);
  EXPECT_FALSE(o.Offline());
  EXPECT_FALSE(o.Windowed);
  EXPECT_EQ(o.StartSeconds, 0.0);
  EXPECT_FALSE(o.ToSeconds);
  EXPECT_TRUE(o.DataDir.empty());
}

TEST(CommandLine, OptionsSetTheirFields) {
  TCommandLine o;
  std::string error;
  ASSERT_EQ(Parse({"--headless", "--size", "320x200", "--data=assets dir", "--start", "72.5", "--to=80",
                   "--fps", "30", "--frames", "out/frames", "--capture", "out.mp4"},
                  o, error),
            prRun)
      << error;
  EXPECT_TRUE(o.Headless);
  EXPECT_EQ(o.Width, 320);
  EXPECT_EQ(o.Height, 200);
  EXPECT_EQ(o.DataDir, "assets dir");
  EXPECT_EQ(o.StartSeconds, 72.5);
  EXPECT_EQ(o.ToSeconds, 80.0);
  EXPECT_EQ(o.FramesPerSecond(), 30);
  EXPECT_EQ(o.FramesDir, "out/frames");
  EXPECT_EQ(o.CaptureFile, "out.mp4");
  EXPECT_TRUE(o.Offline());

  ASSERT_EQ(Parse({"--bench"}, o, error), prRun);
  EXPECT_TRUE(o.Offline());
  EXPECT_EQ(o.FramesPerSecond(), 60) << "offline runs step 1/60 s unless told otherwise";
  ASSERT_EQ(Parse({"--windowed", "--start", "10"}, o, error), prRun);
  EXPECT_FALSE(o.Offline()) << "a start point alone still plays live";
  EXPECT_FALSE(o.Dev);

  ASSERT_EQ(Parse({"--dev", "--overlay", "--watch", "--shots", "shots", "--loop", "56.5:60", "--passes", "3"}, o,
                  error),
            prRun)
      << error;
  EXPECT_TRUE(o.Dev && o.Overlay && o.Watch);
  EXPECT_EQ(o.ShotsDir, "shots");
  EXPECT_EQ(o.LoopFrom, 56.5);
  EXPECT_EQ(o.LoopTo, 60.0);
  EXPECT_EQ(o.StartSeconds, 56.5) << "a loop starts where it begins";
  EXPECT_EQ(o.Passes, 3);
}

TEST(CommandLine, HelpWinsOverEverythingElse) {
  TCommandLine o;
  std::string error;
  EXPECT_EQ(Parse({"--help"}, o, error), prHelp);
  EXPECT_EQ(Parse({"--fps", "30", "-h"}, o, error), prHelp);
}

TEST(CommandLine, BadArgumentsAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  const Case cases[] = {
      {{"--fullscreen"}, "unknown argument \"--fullscreen\""},
      {{"capture.mp4"}, "unknown argument"},
      {{"--size"}, "--size expects a value"},
      {{"--size", "640"}, "WIDTHxHEIGHT"},
      {{"--size", "640x"}, "WIDTHxHEIGHT"},
      {{"--size", "0x480"}, "WIDTHxHEIGHT"},
      {{"--size", "-640x480"}, "WIDTHxHEIGHT"},
      {{"--size", "640x480x2"}, "WIDTHxHEIGHT"},
      {{"--size", "99999x480"}, "WIDTHxHEIGHT"},
      {{"--start", "abc"}, "--start expects seconds"},
      {{"--start", "-1"}, "--start expects seconds"},
      {{"--start", "115"}, "--start expects seconds"},
      {{"--start", "nan"}, "--start expects seconds"},
      {{"--start", "1e3"}, "--start expects seconds"},
      {{"--start", "12s"}, "--start expects seconds"},
      {{"--to", "inf"}, "--to expects seconds"},
      {{"--start", "50", "--to", "40"}, "--to lies before --start"},
      {{"--fps", "0"}, "--fps expects"},
      {{"--fps", "29.97"}, "--fps expects"},
      {{"--fps", "+30"}, "--fps expects"},
      {{"--fps", "100000"}, "--fps expects"},
      {{"--fps", "99999999999999999999"}, "--fps expects"},
      {{"--data="}, "--data expects a folder"},
      {{"--capture="}, "--capture expects"},
      {{"--windowed=yes"}, "--windowed takes no value"},
      {{"--help=1"}, "--help takes no value"},
      {{"--fps", "30", "--fps", "60"}, "--fps is given more than once"},
      {{"--bench", "--frames", "f"}, "--bench writes nothing"},
      {{"--bench", "--capture", "a.mp4"}, "--bench writes nothing"},
      {{"--headless", "--windowed"}, "--headless has no window"},
      {{"--loop", "60:56"}, "--loop expects A:B"},
      {{"--loop", "56:56"}, "--loop expects A:B"},
      {{"--loop", "100:116"}, "--loop expects A:B"},
      {{"--loop", "-1:5"}, "--loop expects A:B"},
      {{"--loop", "56"}, "--loop expects A:B"},
      {{"--loop", "a:b"}, "--loop expects A:B"},
      {{"--loop", "5:6", "--start", "2"}, "drop --start and --to"},
      {{"--loop", "5:6", "--to", "9"}, "drop --start and --to"},
      {{"--passes", "2"}, "give --loop A:B"},
      {{"--loop", "5:6", "--passes", "0"}, "--passes expects"},
      {{"--loop", "5:6", "--capture", "a.mp4"}, "cannot be combined with --loop"},
      {{"--shots="}, "--shots expects a folder"},
  };
  for (const Case& c : cases) {
    TCommandLine o;
    std::string error;
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(Parse(c.args, o, error), prError) << joined;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << joined << "-> " << error;
  }
}

TEST(CommandLine, UsageNamesEveryOptionAndTheVideoRouteWithoutADisplay) {
  const std::string usage = UsageText("duskwave");
  for (const char* option : {"--help", "--windowed", "--size", "--data", "--start", "--to", "--headless", "--fps",
                             "--frames", "--capture", "--bench", "--dev", "--overlay", "--shots", "--loop",
                             "--passes", "--watch"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_NE(usage.find("duskwave --headless --capture out.mp4"), std::string::npos);
}
