// The editor in a real window: the program on an X server of its own (Xvfb, started
// here), driven by keys typed with xdotool as a maker types them. The move and mute keys
// are checked by the picture (F12 screenshots, which show the demo without the editor)
// and by the file Ctrl+S saved; and frames written with the editor shown hold nothing of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/image_decode.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"
#include "tests/support/wait_for.h"

namespace fs = std::filesystem;

namespace {

const std::string kDemo =
    "# two fades, the red one above\n[demo]\nend = 60.0\nbpm = 120        # rows: 1/16 s\nrows_per_beat = 8\n\n"
    "[[part]]\nid = \"red\"\nkind = \"fade\"\nstart = 0.0\nend   = 1.0     # a row later: 1.0625\nlayer = 1\n"
    "color = [1.0, 0.0, 0.0]\n\n"
    "[[part]]\nid = \"blue\"\nkind = \"fade\"\nstart = 1.0\nend = 3.0\ncolor = [0.0, 0.0, 1.0]\n";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Found(const char* tool) { return Shell(std::string("command -v ") + tool).Code == 0; }

// A process of the test's own, ended (and waited for) when it goes.
class TChild {
 public:
  TChild(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log,
         int keepFd = -1) {
    pid_ = fork();
    if (pid_ != 0) return;
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    (void)keepFd;
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ~TChild() {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Waits for the process to end by itself; its exit code, or -1.
  int Wait(double seconds = 20) {
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
    if (!ended) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

// An X server of the test's own on a free display (Xvfb picks it and writes its number).
class TXServer {
 public:
  explicit TXServer(const TTempDir& dir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = std::make_unique<TChild>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                                 "-nolisten", "tcp"},
        std::vector<std::string>{}, dir.File("xvfb.log"));
    close(fds[1]);
    char text[16] = {};
    const ssize_t n = read(fds[0], text, sizeof text - 1);
    close(fds[0]);
    if (n > 0) display_ = ":" + std::to_string(std::atoi(text));
  }
  const std::string& Display() const { return display_; }
  // xdotool's words on this server.
  TRun Xdotool(const std::string& words) const {
    return Shell("DISPLAY=" + display_ + " timeout 20 xdotool " + words);
  }

 private:
  std::unique_ptr<TChild> server_;
  std::string display_;
};

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Found("Xvfb") || !Found("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (Debian xvfb, xdotool)";
    x_ = std::make_unique<TXServer>(dir_);
    ASSERT_FALSE(x_->Display().empty()) << Slurp(dir_.File("xvfb.log"));
    demo_ = dir_.File("demo.toml");
    std::ofstream(demo_, std::ios::binary) << kDemo;
  }

  std::unique_ptr<TChild> StartDemo(std::vector<std::string> args) {
    const bool headless = std::find(args.begin(), args.end(), "--headless") != args.end();
    std::vector<std::string> all = {DUSKWAVE_EXE, "--size", "320x240"};
    if (std::find(args.begin(), args.end(), "--data") == args.end() &&
        std::find(args.begin(), args.end(), "--demo") == args.end())
      all.insert(all.end(), {"--demo", demo_});
    if (!headless) all.push_back("--windowed");
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<TChild>(all, std::vector<std::string>{"DISPLAY=" + x_->Display()}, log_);
  }
  bool Said(const std::string& line) {
    return WaitFor([&] { return Slurp(log_).find(line) != std::string::npos; });
  }
  // The picture of the next frame (F12), as the centre pixel's blue, green and red.
  std::array<int, 3> Screenshot(const std::string& name) {
    const fs::path shot = fs::path(dir_.Path()) / "shots" / name;
    x_->Xdotool("key F12");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(shot) && fs::file_size(shot) > 0 && Said("screenshot " + shot.string()); }))
        << Slurp(log_);
    const std::vector<uint8_t> bytes = ReadFileBytes(shot);
    ImageData image;
    std::string error;
    if (!ImageDecode(bytes.data(), bytes.size(), image, error)) {
      ADD_FAILURE() << error;
      return {};
    }
    fs::remove(shot);
    const size_t at = (size_t(image.Height / 2) * size_t(image.Width) + size_t(image.Width / 2)) * size_t(image.BitsPerPixel / 8);
    return {image.Scanlines[at], image.Scanlines[at + 1], image.Scanlines[at + 2]};
  }

  TTempDir dir_{"dw_editor_window"};
  std::unique_ptr<TXServer> x_;
  std::string demo_;
  std::string log_ = dir_.File("run.log");
};

using TBgr = std::array<int, 3>;
const TBgr kRed{0, 0, 255}, kBlue{255, 0, 0}, kBlack{0, 0, 0};

TEST_F(EditorWindow, MoveAndMuteKeysShowInThePictureAndTheSaveChangesOnlyTheMove) {
  fs::create_directory(fs::path(dir_.Path()) / "shots");
  auto run = StartDemo({"--dev", "--editor", "--watch", "--shots", (fs::path(dir_.Path()) / "shots").string()});
  ASSERT_EQ(x_->Xdotool("search --sync --classname duskwave windowfocus --sync").Code, 0) << Slurp(log_);
  x_->Xdotool("key space");
  x_->Xdotool("key ctrl+g");
  x_->Xdotool("type --delay 30 1.03");
  x_->Xdotool("key Return");
  ASSERT_TRUE(Said("went to 1.03 s")) << Slurp(log_);
  EXPECT_EQ(Screenshot("duskwave-001.03s.png"), kBlue);  // red has ended
  // , and . step a frame of the rate jumps replay at (25 a second in real time), on its grid.
  x_->Xdotool("key period");
  Screenshot("duskwave-001.08s.png");
  x_->Xdotool("key comma comma");
  Screenshot("duskwave-001.00s.png");
  x_->Xdotool("key ctrl+g");
  x_->Xdotool("type --delay 30 1.03");
  x_->Xdotool("key Return");

  // Keys pressed while the editor is hidden (F2) are not the editor's, not even once it shows.
  x_->Xdotool("key F2 bracketright F2");
  x_->Xdotool("key bracketright");  // red a row later: 0.0625 - 1.0625 s
  ASSERT_TRUE(Said("moved red to 0.0625 - 1.0625 s")) << Slurp(log_);
  EXPECT_EQ(Screenshot("duskwave-001.03s.png"), kRed);

  x_->Xdotool("key Tab");  // the next lane: blue
  x_->Xdotool("key m");
  ASSERT_TRUE(Said("blue muted (this run only)")) << Slurp(log_);
  x_->Xdotool("key ctrl+g");
  x_->Xdotool("type --delay 30 2");
  x_->Xdotool("key Return");
  ASSERT_TRUE(Said("went to 2.00 s")) << Slurp(log_);
  EXPECT_EQ(Screenshot("duskwave-002.00s.png"), kBlack);

  x_->Xdotool("key ctrl+s");
  ASSERT_TRUE(Said("saved " + demo_ + ": red.start, red.end changed in place")) << Slurp(log_);
  std::string expected = kDemo;
  expected.replace(expected.find("start = 0.0"), 11, "start = 0.0625");
  expected.replace(expected.find("end   = 1.0"), 11, "end   = 1.0625");
  EXPECT_EQ(Slurp(demo_), expected);  // the mute is not saved
  // --watch takes the editor's own save as it is; a change from elsewhere is read again.
  ASSERT_TRUE(Said(demo_ + " holds the editor's own save: it plays already")) << Slurp(log_);
  std::ofstream(demo_, std::ios::app) << "# changed elsewhere\n";
  const std::string reread = demo_ + " changed: the demo is made again";
  ASSERT_TRUE(Said(reread)) << Slurp(log_);
  const std::string log = Slurp(log_);
  EXPECT_EQ(log.find(reread), log.rfind(reread)) << log;
  x_->Xdotool("key Escape");
  EXPECT_EQ(run->Wait(), 0) << Slurp(log_);
}

// The editor is drawn after the frame went to the outputs, and leaves the GL state as it
// found it: the frames after it are drawn exactly as without it, the built-in demo's
// textured, blended and feedback-warped parts included.
TEST_F(EditorWindow, FramesWrittenWithTheEditorShownHoldNothingOfIt) {
  const std::string data = TestDataDir();
  const struct {
    const char* Name;
    std::vector<std::string> Args;
  } runs[] = {
      {"the demo file", {"--demo", demo_, "--start", "0.9", "--to", "1.2"}},
      {"the built-in demo", {"--data", data, "--start", "56", "--to", "56.4"}},
  };
  for (const auto& r : runs) {
    if (r.Args[0] == "--data" && data.empty()) continue;
    std::vector<std::string> frames;
    for (const std::string dir : {"plain", "editor"}) {
      const std::string folder = dir_.File(std::string(r.Name) + " " + dir);
      std::vector<std::string> args = {"--frames", folder, "--fps", "25"};
      args.insert(args.end(), r.Args.begin(), r.Args.end());
      if (dir == "editor") args.insert(args.end(), {"--dev", "--editor"});
      auto run = StartDemo(args);
      ASSERT_EQ(run->Wait(60), 0) << r.Name << "\n" << Slurp(log_);
      EXPECT_EQ(Slurp(log_).find("no editor"), std::string::npos) << Slurp(log_);
      std::string all;
      for (const fs::directory_entry& e : fs::directory_iterator(folder)) all += e.path().filename().string() + Slurp(e.path());
      frames.push_back(all);
    }
    EXPECT_GT(frames[0].size(), 1000u) << r.Name;
    EXPECT_TRUE(frames[0] == frames[1]) << r.Name;
  }
}

// Headless, or with the GLES2 renderer, there is no editor: said once, and the run plays on.
TEST_F(EditorWindow, WhereItCannotDrawTheRunSaysWhyAndPlaysOnWithoutIt) {
  const struct {
    std::vector<std::string> Args;
    std::string Why;
  } cases[] = {
      {{"--headless"}, "the editor needs a window: there is none headless"},
      {{"--renderer", "gles2"}, "the editor draws with OpenGL and is not available with --renderer gles2"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--dev", "--editor", "--to", "0.2", "--frames", dir_.File("frames")};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    auto run = StartDemo(args);
    EXPECT_EQ(run->Wait(), 0) << Slurp(log_);
    EXPECT_NE(Slurp(log_).find("duskwave: warning: no editor in the window: " + c.Why), std::string::npos) << Slurp(log_);
    EXPECT_TRUE(fs::exists(fs::path(dir_.File("frames")) / "frame_000001.png")) << Slurp(log_);
  }
}

}  // namespace
