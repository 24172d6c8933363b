// Development mode on the form (tests/app/form_fixture.h): its keys, screenshots,
// reloading changed assets and the demo file, saying what is broken; the overlay's layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/dev/dev_mode.h"
#include "app/dev/dev_overlay.h"
#include "app/offline/frame_picture.h"
#include "app/main_window.h"
#include "app/soundtrack.h"
#include "demo/demo_file.h"
#include "parts/demo_random.h"
#include "parts/schedule.h"
#include "platform/gl_api.h"
#include "platform/image_decode.h"
#include "platform/image_encode.h"
#include "scene/texture.h"
#include "platform/file_watch.h"
#include "platform/window_system.h"
#include "tests/app/form_fixture.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace {
class DevModeTest : public FormTest {};
}  // namespace

TEST_F(DevModeTest, DevKeysPauseJumpAndShootAndDoNothingWithoutDev) {
  TTempDir shots("dw_shots");
  std::vector<std::string> notices;
  TRunSettings settings;
  settings.OfflineFps = 100;
  settings.StartSeconds = 10;
  settings.ShotsDir = (shots.Path() / "new").string();
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  for (bool dev : {false, true}) {
    SCOPED_TRACE(dev ? "--dev" : "plain");
    settings.Dev = dev;
    TfrmMain& form = Start(std::nullopt, settings);
    auto time = [&] { return form.Device->Timing->DemoTime(); };
    auto press = [&](WsKey key) {
      window_->InjectKey(key);
      form.ProcessMessages();
    };
    form.DrawFrame();
    EXPECT_NEAR(time(), 1001, 1e-6);
    press(WsKey::Right);
    EXPECT_NEAR(time(), dev ? 1501 : 1001, 1e-6);
    press(WsKey::Space);
    EXPECT_EQ(form.Dev().Paused(), dev);
    for (int i = 0; i < 3; ++i) form.DrawFrame();
    EXPECT_NEAR(time(), dev ? 1501 : 1004, 1e-6) << "paused, the moment holds";
    press(WsKey::F12);
    form.DrawFrame();
    EXPECT_EQ(std::filesystem::exists(shots.Path() / "new" / "duskwave-015.01s.png"), dev);
    press(WsKey::Space);
    form.DrawFrame();
    // The held frame (15.01 s) was drawn once; the run goes on with the frame after it.
    EXPECT_NEAR(time(), dev ? 1503 : 1006, 1e-6) << "resumed, the clock moves again";
    press(WsKey::Home);
    EXPECT_NEAR(time(), dev ? 1000 : 1006, 1e-6);
    press(WsKey::PageDown);
    EXPECT_NEAR(time(), dev ? 0 : 1006, 1e-6) << "a jump stops at the beginning";
    form_.reset();
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("screenshot " + (shots.Path() / "new" / "duskwave-015.01s.png").string()), std::string::npos)
      << notices[0];
}

TEST_F(DevModeTest, AScreenshotIntoAnUnwritableFolderSaysWhyAndTheRunGoesOn) {
  TTempDir dir("dw_blocked");
  std::ofstream(dir.Path() / "file") << "x";
  std::vector<std::string> notices;
  TRunSettings settings;
  settings.Dev = true;
  settings.ShotsDir = (dir.Path() / "file" / "shots").string();
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  TfrmMain& form = Start(std::nullopt, settings);
  window_->InjectKey(WsKey::F12);
  form.ProcessMessages();
  form.DrawFrame();
  form.DrawFrame();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("no screenshot: cannot make the screenshot folder", 0), 0u) << notices[0];
  EXPECT_FALSE(form.QuitRequested);
}

namespace {

// A part that loads one picture in its Init, as the demo's parts do, and keeps the
// first byte of what it got (-1: nothing loaded).
class TPictureProbe : public TDemoPart {
 public:
  explicit TPictureProbe(std::string file) : File(std::move(file)) {}
  void Init(const TDemoSetup& setup) override {
    TDemoPart::Init(setup);
    TgrTexMap2d picture;
    picture.LoadFromFile(setup.AssetPath(File));
    if (!picture.LastLoadError.empty()) setup.Warn(picture.LastLoadError);
    FirstByte = picture.Pixels.empty() ? -1 : picture.Pixels[0];
  }
  std::string File;
  int FirstByte = -1;
};

// A grey 2x2 PNG of `level` (its first byte once loaded).
std::string GreyPng(uint8_t level) {
  const uint8_t grey[4] = {level, level, level, level};
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(ImageEncodePng(2, 2, 1, grey, bytes, error)) << error;
  return std::string(bytes.begin(), bytes.end());
}

// Whatever was at `path` (a FIFO, a folder) is replaced by a regular file.
void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::remove_all(path);
  std::ofstream(path, std::ios::binary) << bytes;
}

// `path` made a FIFO, a folder or a link to /dev/zero in place of what was there.
void MakeFifo(const std::filesystem::path& path) {
  std::filesystem::remove_all(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}
void MakeFolder(const std::filesystem::path& path) {
  std::filesystem::remove_all(path);
  std::filesystem::create_directory(path);
}
void MakeLinkToZero(const std::filesystem::path& path) {
  std::filesystem::remove_all(path);
  std::filesystem::create_symlink("/dev/zero", path);
}

// The colour of the middle of the picture, as handed to the outputs and as on screen.
struct TFramePictures {
  std::vector<uint8_t> Output;  // RGB, what --frames / --capture get; empty: the frame was not handed on
  std::vector<uint8_t> Screen;  // RGBA, what the viewer sees
  static std::vector<int> At(const std::vector<uint8_t>& picture, int channels, int x, int yFromTop) {
    if (picture.empty()) return {};
    const size_t at = (size_t(kHeight - 1 - yFromTop) * size_t(kWidth) + size_t(x)) * size_t(channels);
    return {picture[at], picture[at + 1], picture[at + 2]};
  }
};

// Draws one frame; what went to the outputs and what the screen shows after it.
TFramePictures DrawAndRead(TfrmMain& form) {
  TFramePictures pictures;
  form.OnFrameDrawn = [&] { ReadFrameRgb(kWidth, kHeight, pictures.Output); };
  form.DrawFrame();
  pictures.Screen.resize(size_t(kWidth) * kHeight * 4);
  gl->ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pictures.Screen.data());
  form.OnFrameDrawn = nullptr;
  return pictures;
}

// Whether the banner is over the top of `screen`: its dark red strip with white letters.
bool ShowsBanner(const std::vector<uint8_t>& screen) {
  bool strip = true, letters = false;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const std::vector<int> c = TFramePictures::At(screen, 4, x, y);
      letters = letters || (c[0] > 200 && c[1] > 200 && c[2] > 200);
      strip = strip && (c[0] > 200 || (c[0] > 60 && c[1] < 30 && c[2] < 30));
    }
  return strip && letters;
}

}  // namespace

// One reload after another, as an artist saves: a damaged file keeps the last good
// version also through a rebuild for another file, a file no part uses changes nothing,
// and a good version replaces the kept one.
TEST_F(DevModeTest, ReloadingKeepsTheLastGoodVersionOfEveryAsset) {
  TTempDir data("dw_reload");
  Write(data.Path() / "sun.png", GreyPng(10));
  Write(data.Path() / "sea.png", GreyPng(20));
  std::vector<std::string> notices, warnings;
  TRunSettings settings;
  settings.OfflineFps = 100;
  settings.DataFolder = data.Path().string();
  settings.Watch = true;
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  settings.Warning = [&](const std::string& message) { warnings.push_back(message); };
  registry_ = TPartRegistry{};
  for (const auto& [kind, file] : {std::pair{"TSun", "sun.png"}, std::pair{"TStrand", "sea.png"}}) {
    TPartClass probe;
    probe.Name = kind;
    probe.Create = [file = std::string(file)] { return std::make_unique<TPictureProbe>(file); };
    registry_.Add(std::move(probe));
  }
  form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings, [this](const T3dTiming&, const std::string&) {
    return std::make_unique<TFixedSoundtrack>(0, &playerCalls_);
  });
  std::string error;
  ASSERT_TRUE(form_->InitDemo(error)) << error;
  TfrmMain& form = *form_;
  auto sun = [&] { return static_cast<TPictureProbe*>(form.Parts[3])->FirstByte; };
  auto sea = [&] { return static_cast<TPictureProbe*>(form.Parts[1])->FirstByte; };
  const std::string dir = data.Path().string() + "/";
  form.DrawFrame();
  ASSERT_EQ(sun(), 10);
  ASSERT_EQ(sea(), 20);

  struct Step {
    const char* file;
    std::string bytes;                 // "FIFO": a FIFO takes the file's place
    std::vector<std::string> notices;  // each: the start of one notice, "DIR" the data folder
    bool rebuilt;
    int sun, sea;
    std::string problem;  // the start of what the overlay says is broken ("" nothing)
  };
  const std::string cut = GreyPng(30).substr(0, 40);
  const std::string sunDamaged = "ASSET: DIRsun.png does not load: ";
  const std::vector<Step> steps = {
      {"sun.png", cut, {"DIRsun.png changed but does not load, the previous one stays: "}, false, 10, 20, sunDamaged},
      {"sun.png", "FIFO", {"DIRsun.png: is a FIFO, not a regular file; the previous version stays"}, false, 10, 20,
       "ASSET: DIRsun.png: is a FIFO, not a regular file"},
      {"sea.png", GreyPng(40), {"DIRsea.png changed: reloaded"}, true, 10, 40,  // not the damaged sun
       "ASSET: DIRsun.png: is a FIFO"},
      {"notes.png", GreyPng(99), {}, false, 10, 40, "ASSET: DIRsun.png: is a FIFO"},  // no part uses it
      {"sea.png", GreyPng(40), {}, false, 10, 40, "ASSET: DIRsun.png: is a FIFO"},    // saved, unchanged
      {"sun.png", GreyPng(50), {"DIRsun.png changed: reloaded"}, true, 50, 40, ""},
  };
  const auto inDir = [&](std::string text) { return text.replace(text.find("DIR"), 3, dir); };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.file) + " step " + std::to_string(&step - steps.data() + 1));
    if (step.bytes == "FIFO")
      MakeFifo(data.Path() / step.file);
    else
      Write(data.Path() / step.file, step.bytes);
    const TDemoPart* before = form.Parts[1];
    notices.clear();
    form.Dev().ReloadAssets({step.file});
    ASSERT_EQ(notices.size(), step.notices.size());
    for (size_t i = 0; i < notices.size(); ++i) EXPECT_EQ(notices[i].rfind(inDir(step.notices[i]), 0), 0u) << notices[i];
    const std::vector<std::string> problems = form.Dev().Problems();
    if (step.problem.empty()) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_EQ(problems[0].rfind(inDir(step.problem), 0), 0u) << problems[0];
      const std::vector<std::string> overlay = form.Dev().OverlayLines();
      EXPECT_NE(std::find(overlay.begin(), overlay.end(), problems[0]), overlay.end()) << "shown in the overlay";
    }
    EXPECT_EQ(form.Parts[1] != before, step.rebuilt);
    EXPECT_EQ(sun(), step.sun);
    EXPECT_EQ(sea(), step.sea);
    form.DrawFrame();
  }
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// A window held to a square picture (64x48: bars of 8 columns each side): the screenshot
// is the picture alone, all of it the demo's red, none of it a bar.
TEST_F(DevModeTest, AScreenshotOfAPictureBetweenBarsHoldsThePictureOnly) {
  TTempDir data("dw_shot_bars");
  const std::filesystem::path file = data.Path() / "demo.toml";
  Write(file, "[demo]\nend = 10.0\n[[part]]\nid = \"wash\"\nkind = \"fade\"\nstart = 0.0\nend = 10.0\n"
              "color = [1.0, 0.0, 0.0]\n");
  TRunSettings settings;
  settings.Dev = true;
  settings.PictureAspect = 1.0;
  settings.ShotsDir = data.Path().string();
  settings.DataFolder = data.Path().string();
  settings.DemoFile = file.string();
  registry_ = TPartRegistry{};
  RegisterScheduleClasses(registry_);
  std::string error;
  ASSERT_TRUE(ReadDemoFile(settings.DemoFile, registry_, {.AssetFolder = settings.DataFolder}, settings.Demo, error))
      << error;
  std::vector<std::string> notices;
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  settings.OfflineFps = 25;
  settings.StartSeconds = 2;
  form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings, [this](const T3dTiming&, const std::string&) {
    return std::make_unique<TFixedSoundtrack>(0, &playerCalls_);
  });
  ASSERT_TRUE(form_->InitDemo(error)) << error;
  window_->InjectKey(WsKey::F12);
  form_->ProcessMessages();
  form_->DrawFrame();
  ASSERT_EQ(notices.size(), 1u);
  ASSERT_EQ(notices[0].rfind("screenshot ", 0), 0u) << notices[0];
  std::ifstream in(notices[0].substr(11), std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ImageData image;
  ASSERT_TRUE(ImageDecode(reinterpret_cast<const uint8_t*>(png.data()), png.size(), image, error)) << error;
  ASSERT_EQ(image.Width, kHeight);
  ASSERT_EQ(image.Height, kHeight);
  ASSERT_EQ(image.BitsPerPixel, 24);
  for (size_t at = 0; at < image.Scanlines.size(); at += 3)
    ASSERT_EQ((std::vector<int>{image.Scanlines[at], image.Scanlines[at + 1], image.Scanlines[at + 2]}),
              (std::vector<int>{0, 0, 255}))
        << "pixel " << at / 3 << " (blue, green, red)";
}

// Saving the demo file while it plays: the change shows at the current moment, a file
// with a mistake is reported (also in the overlay) and the last good demo plays on.
TEST_F(DevModeTest, ReloadingTheDemoFileShowsItsChangeOrKeepsTheLastGoodDemo) {
  TTempDir data("dw_reload_demo");
  const auto demo = [](const std::string& color) {
    return "[demo]\nend = 10.0\n[[part]]\nid = \"wash\"\nkind = \"fade\"\nstart = 0.0\nend = 10.0\ncolor = " +
           color + "\n";
  };
  const std::filesystem::path file = data.Path() / "demo.toml";
  Write(file, demo("[1.0, 0.0, 0.0]"));
  std::vector<std::string> notices;
  const auto middle = StartWatched(file, notices);
  ASSERT_TRUE(middle);
  TfrmMain& form = *form_;
  ASSERT_EQ(middle(), (std::vector<int>{255, 0, 0}));

  Write(file, demo("[0.0, 0.0, 1.0]"));
  form.Dev().ReloadAssets({"demo.toml"});
  EXPECT_EQ(notices.back(), file.string() + " changed: the demo is made again");
  const double moment = form.Device->Timing->DemoTime();
  EXPECT_EQ(middle(), (std::vector<int>{0, 0, 255}));
  EXPECT_NEAR(moment, 204, 1e-6) << "the run goes on at the moment it was at: one frame after 2 s";

  Write(file, demo("[0.0, 1.0]"));
  form.Dev().ReloadAssets({"demo.toml"});
  EXPECT_EQ(notices.back(), file.string() + ":8:9: \"color\" must be 3 numbers: [red, green, blue]; the last good "
                                            "demo plays on");
  EXPECT_EQ(middle(), (std::vector<int>{0, 0, 255}));
  form.Dev().TogglePause();
  const std::vector<std::string> lines = form.Dev().OverlayLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DEMO FILE: " + file.string() +
                                                      ":8:9: \"color\" must be 3 numbers: [red, green, blue]"),
            lines.end());
  form.Dev().TogglePause();

  Write(file, demo("[0.0, 1.0, 0.0]"));
  form.Dev().ReloadAssets({"demo.toml"});
  EXPECT_EQ(middle(), (std::vector<int>{0, 255, 0}));
  const std::vector<std::string> after = form.Dev().OverlayLines();
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const std::string& l) { return l.rfind("DEMO", 0) == 0; }));
}

namespace {

std::string FadeDemo(const std::string& color) {
  return "[demo]\nend = 100.0\n[[part]]\nid = \"wash\"\nkind = \"fade\"\nstart = 0.0\nend = 100.0\ncolor = " +
         color + "\n";
}

// A demo file of one fade in its own data folder, watched (--watch), offline at 25 frames
// per second from 2 s, with the overlay hidden.
class DemoFileWatchTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    if (IsSkipped()) return;
    file_ = data_.Path() / "demo.toml";
    settings_.OfflineFps = 25;
    settings_.StartSeconds = 2;
    settings_.DataFolder = data_.Path().string();
    settings_.DemoFile = file_.string();
    settings_.Watch = true;
    settings_.Notice = [this](const std::string& message) { notices_.push_back(message); };
    registry_ = TPartRegistry{};
    RegisterScheduleClasses(registry_);
  }
  TfrmMain& StartForm() {
    form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings_, [this](const T3dTiming&, const std::string&) {
      return std::make_unique<TFixedSoundtrack>(0, &playerCalls_);
    });
    std::string error;
    EXPECT_TRUE(form_->InitDemo(error)) << error;
    return *form_;
  }
  // The names the real watch of the data folder reports next (empty after 20 s).
  std::vector<std::string> NextSettled(FileWatch& watch) {
    std::vector<std::string> names;
    WaitFor([&] { return !(names = watch.TakeSettled()).empty(); });
    return names;
  }

  TTempDir data_{"dw_watch_demo"};
  std::filesystem::path file_;
  TRunSettings settings_;
  std::vector<std::string> notices_;
  std::string error_;
};

}  // namespace

// The demo file deleted, made a folder, a FIFO, a link to /dev/zero while the watch
// runs: each is said with the reader's message (on stderr, in the overlay, in the banner
// over the screen but not in the frames handed on), and the last good demo plays on; the
// file good again plays and the message goes.
TEST_F(DemoFileWatchTest, TheDemoFileGoneOrReplacedIsSaidAndTheLastGoodDemoPlaysOn) {
  Write(file_, FadeDemo("[1.0, 0.0, 0.0]"));
  ASSERT_TRUE(ReadDemoFile(settings_.DemoFile, registry_, {.AssetFolder = settings_.DataFolder}, settings_.Demo,
                           error_));
  TfrmMain& form = StartForm();
  FileWatch watch;
  ASSERT_TRUE(watch.Open(settings_.DataFolder, error_)) << error_;
  const std::vector<int> red = {255, 0, 0}, blue = {0, 0, 255};
  ASSERT_EQ(TFramePictures::At(DrawAndRead(form).Output, 3, kWidth / 2, kHeight / 2), red);

  struct Step {
    const char* what;
    std::function<void()> make;
    std::string problem;  // after the file's path: what the reader says ("" none)
    std::vector<int> color;
  };
  const std::vector<Step> steps = {
      {"deleted", [&] { std::filesystem::remove(file_); }, ": No such file or directory", red},
      {"a folder", [&] { MakeFolder(file_); }, ": is a folder, not a regular file", red},
      {"a FIFO", [&] { MakeFifo(file_); }, ": is a FIFO, not a regular file", red},
      {"a link to /dev/zero", [&] { MakeLinkToZero(file_); }, ": is a character device, not a regular file", red},
      {"good again", [&] { Write(file_, FadeDemo("[0.0, 0.0, 1.0]")); }, "", blue},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.make();
    const std::vector<std::string> changed = NextSettled(watch);
    ASSERT_EQ(changed, std::vector<std::string>{"demo.toml"});
    notices_.clear();
    const double before = form.Device->Timing->DemoTime();
    form.Dev().ReloadAssets(changed);
    const TFramePictures frame = DrawAndRead(form);
    EXPECT_GT(form.Device->Timing->DemoTime(), before) << "the demo plays on";
    EXPECT_EQ(TFramePictures::At(frame.Output, 3, kWidth / 2, kHeight / 2), step.color);
    EXPECT_EQ(TFramePictures::At(frame.Output, 3, kWidth / 2, 2), step.color) << "no banner in the frames handed on";
    ASSERT_EQ(notices_.size(), 1u);
    const std::vector<std::string> problems = form.Dev().Problems();
    if (step.problem.empty()) {
      EXPECT_EQ(notices_[0], file_.string() + " changed: the demo is made again");
      EXPECT_TRUE(problems.empty()) << problems.front();
      EXPECT_FALSE(ShowsBanner(frame.Screen));
      continue;
    }
    const std::string problem = file_.string() + step.problem;
    EXPECT_EQ(notices_[0], problem + "; the last good demo plays on");
    EXPECT_EQ(problems, std::vector<std::string>{"DEMO FILE: " + problem});
    EXPECT_EQ(form.Dev().BannerLine(), "DEMO FILE: " + problem);
    EXPECT_TRUE(ShowsBanner(frame.Screen)) << "the overlay is hidden: the banner says it";
    const std::vector<std::string> overlay = form.Dev().OverlayLines();
    EXPECT_NE(std::find(overlay.begin(), overlay.end(), "DEMO FILE: " + problem), overlay.end());
  }
}

// Started on a demo file with a mistake (--watch): the run waits on a black picture with
// the message, its clock held at the start point and no frame handed on; once the file
// reads, the demo starts at the start point.
TEST_F(DemoFileWatchTest, AStartOnABrokenDemoFileWaitsAndThenPlays) {
  Write(file_, FadeDemo("[1.0, 0.0]"));
  TDemoDescription broken;
  ASSERT_FALSE(ReadDemoFile(settings_.DemoFile, registry_, {.AssetFolder = settings_.DataFolder}, broken, error_));
  settings_.Demo = DemoWhileWaiting();
  settings_.DemoFileError = error_;
  TfrmMain& form = StartForm();
  EXPECT_EQ(notices_, std::vector<std::string>{"waiting for " + file_.string() + " to read: the demo starts when it does"});
  for (int k = 0; k < 3; ++k) {
    const TFramePictures frame = DrawAndRead(form);
    EXPECT_TRUE(form.Dev().Waiting());
    EXPECT_TRUE(frame.Output.empty()) << "a waiting frame is none of the run's";
    EXPECT_EQ(form.FramesDrawn(), 0);
    EXPECT_EQ(form.Device->Timing->DemoTime(), 200) << "the clock holds at the start point";
    EXPECT_EQ(TFramePictures::At(frame.Screen, 4, kWidth / 2, kHeight - 4), (std::vector<int>{0, 0, 0})) << "black below the banner";
    EXPECT_TRUE(ShowsBanner(frame.Screen));
  }
  EXPECT_EQ(form.Dev().Problems(), std::vector<std::string>{"DEMO FILE: " + error_});
  EXPECT_FALSE(form.QuitRequested);

  Write(file_, FadeDemo("[1.0, 0.0, 0.0]"));
  notices_.clear();
  form.Dev().ReloadAssets({"demo.toml"});
  EXPECT_EQ(notices_, std::vector<std::string>{file_.string() + " reads: the demo starts"});
  EXPECT_FALSE(form.Dev().Waiting());
  EXPECT_EQ(form.Device->Timing->DemoTime(), 200) << "the demo starts at the start point";
  const TFramePictures frame = DrawAndRead(form);
  EXPECT_EQ(TFramePictures::At(frame.Output, 3, kWidth / 2, kHeight / 2), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(form.FramesDrawn(), 1);
  EXPECT_EQ(form.LastFrameTime(), 200);
  EXPECT_FALSE(ShowsBanner(frame.Screen));
}

// The program itself: without --watch a broken demo file ends the run (exit 1, one line);
// with it the headless run waits, and plays to the end once the file is fixed. A run that
// writes frames cannot wait: its frames are fixed at the start.
TEST(DemoFileWatchRun, ABrokenDemoFileEndsTheRunUnlessWatchedThenTheRunWaitsForAFix) {
  TTempDir data("dw_watch_run");
  const std::filesystem::path file = data.Path() / "demo.toml";
  Write(file, "[demo]\nend = 0.5\nbpm = \"fast\"\n");
  const std::string run = "timeout 20 " + Quote(DUSKWAVE_EXE) + " --headless --size 64x48 --demo " + Quote(file.string());
  const TRun plain = Shell(run);
  EXPECT_EQ(plain.Code, 1) << plain.Output;
  EXPECT_EQ(plain.Output.rfind(file.string() + ":3:7: ", 0), 0u) << plain.Output;
  const TRun frames = Shell(run + " --watch --frames " + Quote((data.Path() / "frames").string()));
  EXPECT_EQ(frames.Code, 1) << frames.Output;

  // Watched: the fix is saved (again, every half second) once the run says it waits.
  FILE* pipe = popen((run + " --watch 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::atomic<bool> done = false;
  std::thread fixer;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    output += line;
    if (!fixer.joinable() && output.find("waiting for") != std::string::npos)
      fixer = std::thread([&] {
        for (int i = 0; i < 40 && !done; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          if (!done) Write(file, "[demo]\nend = 0.5\n");
        }
      });
  }
  done = true;
  const int status = pclose(pipe);
  if (fixer.joinable()) fixer.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find(file.string() + ":3:7: "), std::string::npos) << output;
  EXPECT_NE(output.find("waiting for " + file.string() + " to read"), std::string::npos) << output;
  EXPECT_NE(output.find(file.string() + " reads: the demo starts"), std::string::npos) << output;
}

// The overlay's lines in a picture 160 pixels wide (12 characters a line): a longer line
// is wrapped by words, its continuation indented; a word longer than a line is cut.
TEST(DevOverlay, LongLinesWrapByWordsInsideThePicture) {
  ASSERT_EQ(DevOverlayColumns(160), 12);
  struct Case {
    int width;
    std::string line;
    std::vector<std::string> laidOut;
  };
  const std::vector<Case> cases = {
      {160, "TWELVE CHARS", {"TWELVE CHARS"}},
      {160, "DEMO FILE: /TMP/DEMO.TOML: IS A FIFO", {"DEMO FILE:", "  /TMP/DEMO.", "  TOML: IS A", "  FIFO"}},
      {160, "ABCDEFGHIJKLM", {"ABCDEFGHIJKL", "  M"}},
      {160, "ONE  TWO    THREE FOUR", {"ONE  TWO", "  THREE FOUR"}},
      {160, "", {""}},
      {20, "AB C", {"A", "B", "C"}},  // one character a line: no room to indent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(DevOverlayLayout({c.line}, c.width), c.laidOut);
  }
  EXPECT_EQ(DevBannerText("DEMO FILE: /TMP/DEMO.TOML", 160), "DEMO FILE...");
  EXPECT_EQ(DevBannerText("SHORT", 160), "SHORT");
}

// Read back: a long line leaves the picture's right margin free of letters and goes on
// in the lines below.
TEST(DevOverlay, ALongLineIsDrawnInsideThePictureOnSeveralLines) {
  constexpr int kWide = 160, kHigh = 160;
  HeadlessGl context(kWide, kHigh);
  DW_REQUIRE_GL(context);
  gl->ClearColor(0, 0, 0, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  DrawDevOverlay(kWide, kHigh, {"MMMM MMMMMMMM MMMMMMMMMMMMMMMMMMMM MMMM"}, {});
  const std::vector<uint8_t> rgba = context.ReadPixels(0, 0, kWide, kHigh);
  std::vector<int> lettersByRow(kHigh, 0);
  int inMargin = 0;
  for (int y = 0; y < kHigh; ++y)
    for (int x = 0; x < kWide; ++x) {
      const uint8_t* p = &rgba[(size_t(kHigh - 1 - y) * kWide + size_t(x)) * 4];
      if (p[0] < 200 || p[1] < 200 || p[2] < 200) continue;
      ++lettersByRow[size_t(y)];
      if (x >= kWide - 8) ++inMargin;
    }
  EXPECT_EQ(inMargin, 0) << "letters in the right margin";
  // Lines of 18 pixels from 8 down: "MMMM", "  MMMMMMMM", "  MMMMMMMMMM" twice, "  MMMM".
  for (int line = 0; line < 5; ++line) EXPECT_GT(lettersByRow[size_t(8 + line * 18 + 6)], 0) << "line " << line + 1;
  EXPECT_EQ(lettersByRow[size_t(8 + 5 * 18 + 6)], 0) << "five lines, no more";
}

// ---- pause on the real demo --------------------------------------------------------------

namespace {

constexpr int kPictureWidth = 160, kPictureHeight = 120;
using TPicture = std::vector<uint8_t>;

// The real parts and assets, offline at 25 frames per second from 77 s (the second warp
// feeding its picture back into itself, the kub turning), every presented frame read back.
class DevModePause : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* data = std::getenv("DUSKWAVE_DATA");
    if (!data || !std::filesystem::exists(std::filesystem::path(data) / "tst.jpg"))
      GTEST_SKIP() << "no generated data in DUSKWAVE_DATA";
    dataFolder_ = data;
    RegisterScheduleClasses(registry_);
  }
  void TearDown() override { SetDemoRandomSeed(std::nullopt); }

  // Frames of a run in which `pressSpaceAfter` lists the frame counts after which Space is pressed.
  std::vector<TPicture> Run(int frames, const std::vector<int>& pressSpaceAfter, std::vector<double>* times = nullptr) {
    SetDemoRandomSeed(0x5EED);  // the warps' jitter the same in every run
    std::string error;
    auto window = WsWindow::Create(
        {.Backend = WsBackend::Headless, .Width = kPictureWidth, .Height = kPictureHeight}, error);
    if (!window) {
      ADD_FAILURE() << "no headless window: " << error;
      return {};
    }
    TRunSettings settings;
    settings.Windowed = true;
    settings.WindowWidth = kPictureWidth;
    settings.WindowHeight = kPictureHeight;
    settings.DataFolder = dataFolder_;
    settings.StartSeconds = 77.0;
    settings.OfflineFps = 25;
    settings.Dev = true;
    TfrmMain form(window.get(), registry_, settings, [](const T3dTiming& clock, const std::string&) { return MakeClockSoundtrack(clock); });
    EXPECT_TRUE(form.InitDemo(error)) << error;
    std::vector<TPicture> pictures;
    form.OnFrameDrawn = [&] {
      TPicture rgba(size_t(kPictureWidth) * kPictureHeight * 4);
      gl->ReadPixels(0, 0, kPictureWidth, kPictureHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      pictures.push_back(std::move(rgba));
    };
    for (int k = 0; k < frames; ++k) {
      if (times) times->push_back(form.Device->Timing->DemoTime());
      form.DrawFrame();
      if (std::count(pressSpaceAfter.begin(), pressSpaceAfter.end(), k + 1)) {
        window->InjectKey(WsKey::Space);
        form.ProcessMessages();
      }
    }
    form.FinishDemo();
    return pictures;
  }

  TPartRegistry registry_;
  std::string dataFolder_;
};

}  // namespace

// Paused after frame 5: frame 6 is drawn as ever and then shown unchanged, the warps'
// pictures included, at a clock that holds; resumed after frame 10, the run goes on
// with the frame an uninterrupted run draws after frame 6.
TEST_F(DevModePause, APausedPictureHoldsAndResumingGoesOnAsIfNoTimeHadPassed) {
  const std::vector<TPicture> plain = Run(10, {});
  std::vector<double> times;
  const std::vector<TPicture> paused = Run(14, {5, 10}, &times);
  ASSERT_EQ(plain.size(), 10u);
  ASSERT_EQ(paused.size(), 14u);
  ASSERT_NE(plain[5], plain[6]) << "the demo moves here";
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(paused[k] == plain[k]) << "frame " << k + 1;
  for (int k = 6; k < 10; ++k) {
    EXPECT_TRUE(paused[k] == paused[5]) << "paused frame " << k + 1 << " differs from the held one";
    EXPECT_EQ(times[k], times[5]) << "the clock holds";
  }
  for (int k = 10; k < 14; ++k) EXPECT_TRUE(paused[k] == plain[k - 4]) << "frame " << k + 1;
}
