// Damaged and missing assets through the whole program: every one is named with what
// is wrong with it, and the run ends or goes on as its layer's rule says (a scene file
// that cannot be opened ends the start-up; a scene without the object and a soundtrack
// cut short are warnings, and the run goes on).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "app/soundtrack.h"
#include "device/timing.h"
#include "parts/demo_part.h"
#include "parts/schedule.h"
#include "platform/window_system.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

fs::path DataDir() {
  const char* data = std::getenv("DUSKWAVE_DATA");
  return fs::absolute(data ? data : ".");
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool HaveHeadlessGl() {
  std::string error;
  return WsWindow::Create({.Backend = WsBackend::Headless, .Width = 16, .Height = 16}, error) != nullptr;
}

// A data folder of links to the built assets in which `file` is replaced by what
// `damage` makes of its bytes, or left out when there is no `damage`.
class TDamagedData {
 public:
  TDamagedData(const std::string& file, const std::function<std::string(const std::string&)>& damage) {
    for (const fs::directory_entry& entry : fs::directory_iterator(DataDir()))
      if (entry.path().filename() != file) fs::create_symlink(entry.path(), dir_.Path() / entry.path().filename());
    if (damage) std::ofstream(dir_.Path() / file, std::ios::binary) << damage(ReadFile(DataDir() / file));
  }
  std::string Path() const { return dir_.Path().string(); }

 private:
  TTempDir dir_{"dw_damaged_data"};
};

std::string FirstHalf(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }
std::string Nothing(const std::string&) { return ""; }

}  // namespace

TEST(DamagedAssets, EachIsNamedWithWhatIsWrongAndTheRunEndsOrGoesOnByItsKind) {
  if (!HaveHeadlessGl()) GTEST_SKIP() << "no headless OpenGL here";
  const std::vector<std::string> offline = {"--headless", "--size", "32x24", "--bench", "--fps", "25",
                                            "--start", "40", "--to", "40.1"};
  const TTempDir out("dw_damaged_out");
  struct TCase {
    const char* what;
    const char* file;
    std::function<std::string(const std::string&)> damage;  // none: the file is missing
    std::vector<std::string> args;
    int code;
    std::string message;  // after "duskwave: ", "DATA" standing for the data folder
  };
  const std::vector<TCase> cases = {
      {"scene file without the object", "Trumpet.y3d", Nothing, offline, 0,
       "warning: DATA/Trumpet.y3d: holds no object named \"trumpet\"; it is not drawn\n"},
      {"scene file missing", "Trumpet.y3d", nullptr, offline, 1,
       "Cannot open file DATA/Trumpet.y3d: No such file or directory; --data DIR picks the folder that holds the "
       "demo's files\n"},
      {"soundtrack cut in half, captured", "duskwave.mp3", FirstHalf,
       {"--headless", "--size", "32x24", "--fps", "25", "--start", "100", "--to", "100.1", "--capture",
        out.File("cut.mp4")},
       0, "warning: DATA/duskwave.mp3: the music stops at 61.00 s; silence from there to 100.16 s\n"},
  };
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  for (const TCase& c : cases) {
    const TDamagedData data(c.file, c.damage);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data", data.Path()});
    std::ostringstream stdOut, stdErr;
    EXPECT_EQ(RunDuskwave(args, registry, stdOut, stdErr), c.code) << c.what << "\n" << stdErr.str();
    std::string expected = "duskwave: " + c.message;
    expected.replace(expected.find("DATA"), 4, data.Path());
    const std::string said = stdErr.str();
    const size_t at = said.find(expected);
    EXPECT_NE(at, std::string::npos) << c.what << "\n" << said;
    if (at != std::string::npos) {
      EXPECT_EQ(said.find(expected, at + 1), std::string::npos) << c.what << ": twice";
    }
  }
}

// A live run plays the soundtrack as it streams: a cut file is measured when it opens,
// and the warning says where the music stops before the run's end.
TEST(DamagedAssets, APlayedSoundtrackCutShortSaysWhereTheMusicStops) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // plays to no speaker
  const TDamagedData data("duskwave.mp3", FirstHalf);
  TDemoSetup setup;
  setup.DataFolder = data.Path();
  const T3dTiming clock;
  for (const double end : {60.0, 115.0}) {
    std::ostringstream err;
    std::unique_ptr<TSoundtrack> player = MakePlayerSoundtrack(clock, 40.0, end, err);
    player->Init(setup);
    player->Stop();
    if (err.str().find("playing without sound") != std::string::npos) GTEST_SKIP() << err.str();
    EXPECT_EQ(err.str(), end < 61.0 ? ""
                                    : "duskwave: warning: " + data.Path() +
                                          "/duskwave.mp3: the music stops at 61.00 s; silence from there to 115.00 s\n");
  }
}
