// The command line: what each option sets, and every way an argument can be wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {
// Checks how an argument list becomes a TCommandLine, a TParseResult and an error text, and how
// frame rates are read as exact fractions. This helper hands each list to ParseCommandLine; the
// tests then look at the result first and at the fields or the message after it. Accepted lines
// are mostly checked with ASSERT_EQ, so a refused line ends the test before its fields are
// compared. Several tests reuse one TCommandLine for successive calls and so also rely on each
// parse starting again from the defaults. Refusals are kept in tables with one row per command
// line, and frame rates are tested directly through ParseFrameRate and TFrameRate.
TParseResult Parse(const std::vector<std::string>& args, TCommandLine& o, std::string& error) {
  return ParseCommandLine(args, o, error);
}
}  // namespace

// An empty list must still succeed and leave a live run from second 0. ToSeconds has to test false
// here, which keeps "no end given" apart from an end that was typed.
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
  // Mixes the two spellings, "--name value" and "--name=value", in one line. The space in "assets
  // dir" belongs to the value, because arguments arrive already split. 72.5 and 80 are exact in
  // binary, so the doubles can be compared with EXPECT_EQ.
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

  ASSERT_EQ(Parse({"--fps", "29.97"}, o, error), prRun) << error;
  EXPECT_EQ(o.FramesPerSecond(), TFrameRate(30000, 1001));
  // Parses into the same object that just held 29.97. The 60 expected below therefore proves two
  // things: the earlier rate was dropped, and an offline run without --fps gets its own default.
  ASSERT_EQ(Parse({"--bench"}, o, error), prRun);
  EXPECT_TRUE(o.Offline());
  EXPECT_FALSE(o.BenchParts) << "the plain bench is not fenced per part";
  EXPECT_EQ(o.FramesPerSecond(), 60) << "offline runs step 1/60 s unless told otherwise";
  ASSERT_EQ(Parse({"--bench-parts"}, o, error), prRun);
  EXPECT_TRUE(o.Bench && o.BenchParts && o.Offline()) << "--bench-parts is a bench";
  // Follows two bench runs on the same object, so Offline() can be false only if the Bench flag
  // was cleared by this parse.
  ASSERT_EQ(Parse({"--windowed", "--start", "10"}, o, error), prRun);
  EXPECT_FALSE(o.Offline()) << "a start point alone still plays live";
  EXPECT_FALSE(o.Dev);

  // The loop is given without --start because StartSeconds is taken from its first half: 56.5:60
  // gives LoopFrom 56.5, LoopTo 60 and StartSeconds 56.5. That is why --start beside --loop is
  // refused in the table of bad arguments.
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

// What a capture on several machines gives each host: a range of frames, a video
// without sound, the join of the ranges, the host's description. All are offline.
TEST(CommandLine, FarmOptionsSetTheirFields) {
  TCommandLine o;
  std::string error;
  ASSERT_EQ(Parse({"--first-frame", "2500", "--frame-count=863", "--capture", "r.mp4", "--video-only"}, o, error),
            prRun)
      << error;
  EXPECT_EQ(o.FirstFrame, 2500);
  EXPECT_EQ(o.FrameCount, 863);
  EXPECT_TRUE(o.VideoOnly && o.Offline());
  // Frame 0 is a valid first frame, while a frame count of 0 is refused. The 863 from the previous
  // parse must be gone, so a first frame without a count leaves FrameCount unset.
  ASSERT_EQ(Parse({"--first-frame", "0"}, o, error), prRun) << error;
  EXPECT_EQ(o.FirstFrame, 0);
  EXPECT_FALSE(o.FrameCount);
  // --join-video needs --capture to name its result and accepts --fps beside it. The options that
  // choose or shape rendered frames, --first-frame and --video-only, are refused with it in the
  // table of bad arguments.
  ASSERT_EQ(Parse({"--capture", "out.mkv", "--join-video", "ranges.txt", "--fps", "30"}, o, error), prRun) << error;
  EXPECT_EQ(o.JoinList, "ranges.txt");
  EXPECT_TRUE(o.Offline());
  ASSERT_EQ(Parse({"--run-info", "--fps", "25", "--to", "8"}, o, error), prRun) << error;
  EXPECT_TRUE(o.RunInfo && o.Offline());
}

// The -h stands last, after a complete and valid --fps 30, so the answer cannot come from looking
// at the first argument alone. Neither option takes a value: --help=1 and --version=2 are errors.
TEST(CommandLine, HelpWinsOverEverythingElse) {
  TCommandLine o;
  std::string error;
  EXPECT_EQ(Parse({"--help"}, o, error), prHelp);
  EXPECT_EQ(Parse({"--fps", "30", "-h"}, o, error), prHelp);
  EXPECT_EQ(Parse({"--version"}, o, error), prVersion);
}

TEST(CommandLine, AspectIsWidthOverHeightAndAPlainRunHasNone) {
  TCommandLine o;
  std::string error;
  ASSERT_EQ(Parse({"--aspect", "4:3"}, o, error), prRun) << error;
  // Exact equality holds when the parser divides the two sides once as doubles, just as 4.0 / 3.0
  // does here; a rounded or float ratio would differ.
  EXPECT_EQ(o.Aspect, 4.0 / 3.0);
  ASSERT_EQ(Parse({}, o, error), prRun);
  EXPECT_FALSE(o.Aspect);
}

TEST(FrameRate, WholeFractionalAndVideoRatesAreReadExactly) {
  struct Case {
    const char* text;
    int64_t num, den;
  };
  // Decimals become exact fractions: 12.5 is 125/10, which is 25/2, and 29.9 is 299/10. The video
  // rates are the exception: 29.97 means 30000/1001 (about 29.97003) and not 2997/100, and both
  // 23.976 and 23.98 mean 24000/1001. 60/2 must compare equal to 30/1.
  const Case cases[] = {
      {"30", 30, 1},          {"60/2", 30, 1},        {"30000/1001", 30000, 1001}, {"29.97", 30000, 1001},
      {"23.976", 24000, 1001}, {"59.94", 60000, 1001}, {"23.98", 24000, 1001},     {"12.5", 25, 2},
      {"29.9", 299, 10},       {"1.00", 1, 1},         {"30.00", 30, 1},           {"1000", 1000, 1},
  };
  for (const Case& c : cases) {
    TFrameRate rate;
    ASSERT_TRUE(ParseFrameRate(c.text, rate)) << c.text;
    EXPECT_EQ(rate, TFrameRate(c.num, c.den)) << c.text << " read as " << rate.Text();
  }
  // Some rows fail on range and others on form. 1 and 1000 are accepted above, so 0.5, 1001/30000,
  // 1001, 2000/1 and 3000000/100 (which is 30000) fall outside the range. 1e3 would be 1000 and in
  // range, so it is refused for its notation, as are signs, spaces and a missing digit on either
  // side of a point or slash. The twenty nines do not fit in 64 bits and must be refused, not
  // wrapped.
  for (const char* bad : {"", "0", "0/1", "1/0", "30/", "/2", "+30", "-5", "1e3", "30.", ".5", "0.5", "1001/30000",
                          "1001", "2000/1", "29.97.1", "30 ", "30000/1001/1", "99999999999999999999", "3000000/100"}) {
    TFrameRate rate;
    EXPECT_FALSE(ParseFrameRate(bad, rate)) << "\"" << bad << "\" read as " << rate.Text();
  }
}

TEST(FrameRate, FrameKIsAtKTimesDenOverNumWithoutDrift) {
  const TFrameRate ntsc(30000, 1001);
  EXPECT_EQ(ntsc.Text(), "30000/1001");
  // A denominator of 1 is left out of the text, so whole rates read as plain numbers.
  EXPECT_EQ(TFrameRate(25).Text(), "25");
  // After an hour of frames the time is still the exact fraction, not a sum of steps.
  EXPECT_EQ(ntsc.SecondsAt(107892), 107892.0 * 1001.0 / 30000.0);
  // 30000 * 1001 / 30000 is exactly 1001. Multiplying before dividing keeps the product a whole
  // number that a double holds exactly, so the division is the one place that can round.
  EXPECT_EQ(ntsc.SecondsAt(30000), 1001.0);
  // Whole rates give the same doubles as k / fps always did.
  for (int64_t k : {1, 7, 6901}) EXPECT_EQ(TFrameRate(60).SecondsAt(k), static_cast<double>(k) / 60.0) << k;
}

TEST(CommandLine, BadArgumentsAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    // A part of the expected message, looked for anywhere in the error, so the wording around it
    // may change without touching the row.
    std::string mentions;
  };
  // Values that begin with a dash, such as -1 or -640x480, must be reported as bad values of their
  // option and not as unknown arguments. Limits are tested right at the edge: 56:56 is a loop of
  // no length, and 65536 is one above the highest TCP port. An IPv6 host needs brackets, since
  // ::1:1338 does not show where the address ends. The bench rows expect the message to name the
  // spelling that was typed, --bench or --bench-parts.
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
      {{"--start", "nan"}, "--start expects seconds"},
      {{"--start", "1e3"}, "--start expects seconds"},
      {{"--start", "12s"}, "--start expects seconds"},
      {{"--to", "inf"}, "--to expects seconds"},
      {{"--start", "50", "--to", "40"}, "--to lies before --start"},
      {{"--fps", "0"}, "--fps expects"},
      {{"--fps", "29.97.1"}, "--fps expects"},
      {{"--fps", "1001/30000"}, "--fps expects"},
      {{"--aspect", "4/3"}, "--aspect expects WIDTH:HEIGHT"},
      {{"--aspect", "0:3"}, "--aspect expects WIDTH:HEIGHT"},
      {{"--aspect", "4:"}, "--aspect expects WIDTH:HEIGHT"},
      {{"--version=2"}, "--version takes no value"},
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
      {{"--bench-parts", "--frames", "f"}, "--bench-parts writes nothing"},
      {{"--bench-parts=1"}, "--bench-parts takes no value"},
      {{"--headless", "--windowed"}, "--headless has no window"},
      {{"--loop", "60:56"}, "--loop expects A:B"},
      {{"--loop", "56:56"}, "--loop expects A:B"},
      {{"--loop", "-1:5"}, "--loop expects A:B"},
      {{"--loop", "56"}, "--loop expects A:B"},
      {{"--loop", "a:b"}, "--loop expects A:B"},
      {{"--loop", "5:6", "--start", "2"}, "drop --start and --to"},
      {{"--loop", "5:6", "--to", "9"}, "drop --start and --to"},
      {{"--passes", "2"}, "give --loop A:B"},
      {{"--loop", "5:6", "--passes", "0"}, "--passes expects"},
      {{"--loop", "5:6", "--capture", "a.mp4"}, "cannot be combined with --loop"},
      {{"--shots="}, "--shots expects a folder"},
      {{"--first-frame", "-1"}, "--first-frame expects a frame number"},
      {{"--first-frame", "1.5"}, "--first-frame expects a frame number"},
      {{"--frame-count", "0"}, "--frame-count expects a whole number of frames from 1"},
      {{"--first-frame", "5", "--loop", "5:6"}, "drop --loop"},
      {{"--video-only"}, "give --capture FILE"},
      {{"--video-only=1", "--capture", "a.mp4"}, "--video-only takes no value"},
      {{"--join-video", "ranges.txt"}, "--join-video makes the video of --capture FILE"},
      {{"--join-video", "ranges.txt", "--capture", "a.mp4", "--first-frame", "3"}, "--join-video renders nothing"},
      {{"--join-video", "ranges.txt", "--capture", "a.mp4", "--video-only"}, "--join-video renders nothing"},
      {{"--sync"}, "--sync goes with --demo FILE"},
      {{"--demo", "d.toml", "--sync", "0"}, "--sync expects [HOST:]PORT"},
      {{"--demo", "d.toml", "--sync", "65536"}, "--sync expects [HOST:]PORT"},
      {{"--demo", "d.toml", "--sync", "host:"}, "--sync expects [HOST:]PORT"},
      {{"--demo", "d.toml", "--sync", ":1338"}, "--sync expects [HOST:]PORT"},
      {{"--demo", "d.toml", "--sync", "::1:1338"}, "--sync expects [HOST:]PORT"},
      {{"--demo", "d.toml", "--sync=editor"}, "--sync expects [HOST:]PORT"},
      {{"--demo", "d.toml", "--sync", "1", "--sync", "2"}, "--sync is given more than once"},
  };
  for (const Case& c : cases) {
    TCommandLine o;
    // Declared inside the loop so that a reason left by an earlier row cannot satisfy the search
    // for this one.
    std::string error;
    std::string joined;
    // All rows fail on the same two source lines, so the joined arguments are what identifies the
    // row in the output.
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(Parse(c.args, o, error), prError) << joined;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << joined << "-> " << error;
  }
}

// A moment past the end is a well-formed command line asking for what the demo does not
// have: one line naming the value and the end, without the usage (exit 2 all the same).
TEST(CommandLine, AStartOrLoopPastTheDemosEndIsSaidInOneLine) {
  // Here the whole message is compared, not a part of it. A start has to lie before the end, so
  // 115 itself is refused, with a wording of its own; a loop is refused when its second half
  // passes the end, as 116 does.
  const struct {
    std::vector<std::string> Args;
    std::string Error;
  } cases[] = {
      {{"--start", "200"}, "--start 200 is past the demo's end at 115 s"},
      {{"--start", "115.5", "--headless"}, "--start 115.5 is past the demo's end at 115 s"},
      {{"--start", "115"}, "--start 115 is the demo's end at 115 s; start before it"},
      {{"--loop", "100:116"}, "--loop 100:116 reaches past the demo's end at 115 s"},
  };
  for (const auto& c : cases) {
    TCommandLine o;
    std::string error;
    // Uses the second argument as the label, so every row needs at least two arguments.
    EXPECT_EQ(Parse(c.Args, o, error), prPastEnd) << c.Args[1];
    EXPECT_EQ(error, c.Error);
  }
  // A mistake in the command line itself is still a mistake first.
  TCommandLine o;
  std::string error;
  EXPECT_EQ(Parse({"--start", "200", "--headless", "--windowed"}, o, error), prError) << error;
  // The end itself is checked against a demo file's own end once it is read.
  EXPECT_EQ(Parse({"--start", "200", "--demo", "d.toml"}, o, error), prRun) << error;
  // Works on the values left in o by the --demo parse just above, where the start is 200; another
  // parse in between would change both results. An empty string means the start fits: 200 lies
  // before 250 but past 20.
  EXPECT_EQ(CheckAgainstEnd(o, 250.0), "");
  EXPECT_EQ(CheckAgainstEnd(o, 20.0), "--start 200 is past the demo's end at 20 s");
}

TEST(CommandLine, SyncTakesAnEditorsAddressOrTheDefaultOne) {
  // The value of --sync is optional: at the end of the line, or with another option after it, the
  // default localhost:1338 applies. A bare number replaces the port and keeps localhost. Brackets
  // around an IPv6 address are removed for Host and put back by Text(), so [::1]:1338 gives Host
  // ::1 and Port 1338.
  const struct {
    std::vector<std::string> Args;
    std::string Host;
    int Port;
    std::string Text;
  } cases[] = {
      {{"--sync", "--demo", "d.toml"}, "localhost", 1338, "localhost:1338"},
      {{"--demo", "d.toml", "--sync"}, "localhost", 1338, "localhost:1338"},
      {{"--sync", "4000", "--demo", "d.toml"}, "localhost", 4000, "localhost:4000"},
      {{"--sync=studio.local:1339", "--demo", "d.toml"}, "studio.local", 1339, "studio.local:1339"},
      {{"--sync", "[::1]:1338", "--demo", "d.toml"}, "::1", 1338, "[::1]:1338"},
  };
  for (const auto& c : cases) {
    TCommandLine o;
    std::string error;
    ASSERT_EQ(Parse(c.Args, o, error), prRun) << error;
    // Has to be an ASSERT, because the lines below dereference Sync and it is empty when the
    // option was not taken.
    ASSERT_TRUE(o.Sync);
    EXPECT_EQ(o.Sync->Host, c.Host);
    EXPECT_EQ(o.Sync->Port, c.Port);
    EXPECT_EQ(o.Sync->Text(), c.Text);
    EXPECT_EQ(o.DemoFile, "d.toml");
  }
  // --demo alone must leave Sync empty; the default address is filled in only when --sync is
  // present.
  TCommandLine plain;
  std::string error;
  ASSERT_EQ(Parse({"--demo", "d.toml"}, plain, error), prRun);
  EXPECT_FALSE(plain.Sync);
}

TEST(CommandLine, UsageNamesEveryOptionAndTheVideoRouteWithoutADisplay) {
  const std::string usage = UsageText("duskwave");
  // This list is kept by hand, so a new option has to be added here as well before its absence
  // from the usage text can be noticed. It also holds environment variables and exit codes that
  // the text must mention.
  for (const char* option : {"--help", "--windowed", "--size", "--data", "--start", "--to", "--headless", "--fps",
                             "--frames", "--capture", "--bench", "--bench-parts", "--dev", "--overlay", "--shots", "--loop",
                             "--passes", "--watch", "--version", "--aspect", "--first-frame", "--frame-count",
                             "--video-only", "--join-video", "--run-info", "--sync", "DUSKWAVE_NO_PBUFFER",
                             "DUSKWAVE_GL_LIBS", "LP_NUM_THREADS", "Exit codes", "130", "143"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // The name passed to UsageText must appear in the sample command, so changing the argument above
  // means changing this string too.
  EXPECT_NE(usage.find("duskwave --headless --capture out.mp4"), std::string::npos);
}
