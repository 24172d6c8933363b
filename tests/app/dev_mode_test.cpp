// Development mode on the form (tests/app/form_fixture.h): its keys, screenshots and
// reloading changed assets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dev_mode.h"
#include "app/frame_picture.h"
#include "app/main_window.h"
#include "app/soundtrack.h"
#include "parts/demo_file.h"
#include "parts/demo_random.h"
#include "parts/schedule.h"
#include "platform/gl_api.h"
#include "platform/image_decode.h"
#include "platform/image_encode.h"
#include "scene/texture.h"
#include "platform/window_system.h"
#include "tests/app/form_fixture.h"
#include "tests/support/temp_dir.h"

namespace {
// FormTest under a name of its own: window_, form_, registry_ and Start come from there, and this
// class adds no state.
class DevModeTest : public FormTest {};
}  // namespace

// The same keys run twice, without --dev first: the screenshot must be absent then, which could
// not be checked once the --dev run has made it. DemoTime counts hundredths of a second, so at 100
// frames per second a drawn frame adds 1 to the starting 1000.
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
    // Right added 5 s, 1001 + 500 = 1501, which the pause holds; the plain run moved on by its
    // three frames to 1004.
    EXPECT_NEAR(time(), dev ? 1501 : 1004, 1e-6) << "paused, the moment holds";
    press(WsKey::F12);
    // The screenshot is taken from a frame drawn after the key and named by its moment: 1501
    // becomes 015.01s.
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
  // A plain file where a folder is needed makes the creation fail even for a user whom permissions
  // would not stop.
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
  // A second frame shows that the failed request is dropped: trying again would add a second
  // notice.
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
  // A rebuild makes new probes and runs this for them, so FirstByte shows which version of the
  // file that build was given. The picture itself is a local and is gone when Init returns.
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

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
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
    // Create can be called again for a rebuild, after this loop has ended, so it owns a copy of
    // the file name and returns a new probe on each call.
    probe.Create = [file = std::string(file)] { return std::make_unique<TPictureProbe>(file); };
    registry_.Add(std::move(probe));
  }
  form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings, [this](const T3dTiming&, const std::string&) {
    return std::make_unique<TFixedSoundtrack>(0, &playerCalls_);
  });
  std::string error;
  ASSERT_TRUE(form_->InitDemo(error)) << error;
  TfrmMain& form = *form_;
  // The parts are looked up anew on each call because a rebuild replaces them, and a kept pointer
  // would miss the new ones. The casts rely on the positions: 3 holds the TSun probe and 1 the
  // TStrand probe.
  auto sun = [&] { return static_cast<TPictureProbe*>(form.Parts[3])->FirstByte; };
  auto sea = [&] { return static_cast<TPictureProbe*>(form.Parts[1])->FirstByte; };
  const std::string dir = data.Path().string() + "/";
  form.DrawFrame();
  ASSERT_EQ(sun(), 10);
  ASSERT_EQ(sea(), 20);

  struct Step {
    const char* file;
    std::string bytes;
    std::vector<std::string> notices;  // each: the start of one notice, "DIR" the data folder
    bool rebuilt;
    int sun, sea;
  };
  // 40 bytes hold the 8-byte signature, the 25-byte header chunk and 7 bytes of the next chunk:
  // recognisable as a PNG, but with no picture data.
  const std::string cut = GreyPng(30).substr(0, 40);
  // The steps build on one another. In the second, the damaged sun.png still lies on disk while
  // the rebuild for sea.png runs, so the sun's 10 has to come from the kept version.
  const std::vector<Step> steps = {
      {"sun.png", cut, {"DIRsun.png changed but does not load, the previous one stays: "}, false, 10, 20},
      {"sea.png", GreyPng(40), {"DIRsea.png changed: reloaded"}, true, 10, 40},  // not the damaged sun
      {"notes.png", GreyPng(99), {}, false, 10, 40},                             // no part uses it
      {"sea.png", GreyPng(40), {}, false, 10, 40},                               // saved, unchanged
      {"sun.png", GreyPng(50), {"DIRsun.png changed: reloaded"}, true, 50, 40},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.file) + " step " + std::to_string(&step - steps.data() + 1));
    Write(data.Path() / step.file, step.bytes);
    const TDemoPart* before = form.Parts[1];
    notices.clear();
    form.Dev().ReloadAssets({step.file});
    ASSERT_EQ(notices.size(), step.notices.size());
    for (size_t i = 0; i < notices.size(); ++i) {
      std::string expected = step.notices[i];
      expected.replace(0, 3, dir);
      // rfind from position 0 can match at the start alone, so the expected text is a prefix, and
      // what follows it, such as the reason for a failed load, is left open.
      EXPECT_EQ(notices[i].rfind(expected, 0), 0u) << notices[i];
    }
    EXPECT_EQ(form.Parts[1] != before, step.rebuilt);
    EXPECT_EQ(sun(), step.sun);
    EXPECT_EQ(sea(), step.sea);
    form.DrawFrame();
  }
  // A probe that met the cut file would have warned in Init, so an empty list means no rebuild
  // handed it one. front() is evaluated when the expectation fails, and then the list has an
  // entry.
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
  // The kinds must be registered by now, since the file's "fade" is looked up in the registry, and
  // settings.Demo must be filled before the form is made from the settings.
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
  // Width equals kHeight: an aspect of 1.0 in 64x48 leaves a picture of 48x48, which begins (64 -
  // 48) / 2 = 8 columns in from the side.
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
  // The colour is on the file's eighth line and its bracket is the ninth character there, which
  // gives the 8:9 in the messages below.
  const auto demo = [](const std::string& color) {
    return "[demo]\nend = 10.0\n[[part]]\nid = \"wash\"\nkind = \"fade\"\nstart = 0.0\nend = 10.0\ncolor = " +
           color + "\n";
  };
  const std::filesystem::path file = data.Path() / "demo.toml";
  Write(file, demo("[1.0, 0.0, 0.0]"));
  std::vector<std::string> notices;
  TRunSettings settings;
  settings.OfflineFps = 25;
  settings.StartSeconds = 2;
  settings.DataFolder = data.Path().string();
  settings.DemoFile = file.string();
  settings.Watch = true;
  settings.Notice = [&](const std::string& message) { notices.push_back(message); };
  registry_ = TPartRegistry{};
  RegisterScheduleClasses(registry_);
  std::string error;
  ASSERT_TRUE(ReadDemoFile(settings.DemoFile, registry_, {.AssetFolder = settings.DataFolder}, settings.Demo, error))
      << error;
  form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings, [this](const T3dTiming&, const std::string&) {
    return std::make_unique<TFixedSoundtrack>(0, &playerCalls_);
  });
  ASSERT_TRUE(form_->InitDemo(error)) << error;
  TfrmMain& form = *form_;
  std::vector<uint8_t> rgb;
  // The hook copies each presented frame into rgb, which middle then reads. It has to be set
  // before the first call of middle, which would otherwise index into an empty buffer.
  form.OnFrameDrawn = [&] { ReadFrameRgb(kWidth, kHeight, rgb); };
  // Each call draws a frame, so it moves the clock on by 4 at 25 frames per second. The byte
  // offset for the centre of 64x48 is (24 * 64 + 32) * 3 = 4704.
  auto middle = [&] {
    form.DrawFrame();
    const size_t at = (size_t(kHeight / 2) * size_t(kWidth) + size_t(kWidth / 2)) * 3;
    return std::vector<int>{rgb[at], rgb[at + 1], rgb[at + 2]};
  };
  ASSERT_EQ(middle(), (std::vector<int>{255, 0, 0}));

  Write(file, demo("[0.0, 0.0, 1.0]"));
  form.Dev().ReloadAssets({"demo.toml"});
  EXPECT_EQ(notices.back(), file.string() + " changed: the demo is made again");
  // Read before middle draws again: the start at 200 plus the one frame so far is 204, and a frame
  // later it would be 208.
  const double moment = form.Device->Timing->DemoTime();
  EXPECT_EQ(middle(), (std::vector<int>{0, 0, 255}));
  EXPECT_NEAR(moment, 204, 1e-6) << "the run goes on at the moment it was at: one frame after 2 s";

  // Two numbers where three are needed: the text still parses as TOML, so the mistake is found in
  // the value and not in the syntax.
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
  // A good file also has to clear the error line, or the overlay would go on reporting a mistake
  // that is no longer there.
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const std::string& l) { return l.rfind("DEMO", 0) == 0; }));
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
  // The seed outlives the form and the fixture, so it is taken back for tests that run later in
  // the same process.
  void TearDown() override { SetDemoRandomSeed(std::nullopt); }

  // Frames of a run in which `pressSpaceAfter` lists the frame counts after which Space is pressed.
  std::vector<TPicture> Run(int frames, const std::vector<int>& pressSpaceAfter, std::vector<double>* times = nullptr) {
    SetDemoRandomSeed(0x5EED);  // the warps' jitter the same in every run
    std::string error;
    auto window = WsWindow::Create(
        {.Backend = WsBackend::Headless, .Width = kPictureWidth, .Height = kPictureHeight}, error);
    // A function that returns a value cannot use a fatal ASSERT; the empty list fails the size
    // checks in the test instead.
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
      // Taken before the draw, so times[k] is the moment that pictures[k] shows.
      if (times) times->push_back(form.Device->Timing->DemoTime());
      form.DrawFrame();
      // k + 1 frames have been drawn here, so a 5 in the list presses Space between the fifth
      // frame and the sixth.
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
  // The second run is 4 frames longer for the 4 it spends held, frames 7 to 10, so both end at the
  // same moment of the demo.
  const std::vector<TPicture> plain = Run(10, {});
  std::vector<double> times;
  const std::vector<TPicture> paused = Run(14, {5, 10}, &times);
  ASSERT_EQ(plain.size(), 10u);
  ASSERT_EQ(paused.size(), 14u);
  // If the picture stood still here anyway, the comparisons of held frames below would pass
  // without any pause.
  ASSERT_NE(plain[5], plain[6]) << "the demo moves here";
  for (int k = 0; k < 6; ++k) EXPECT_TRUE(paused[k] == plain[k]) << "frame " << k + 1;
  // Index 5 is frame 6, drawn after the key but still new; the held ones are indexes 6 to 9. A
  // warp that went on feeding on its own picture would show as a difference here, even with the
  // clock standing.
  for (int k = 6; k < 10; ++k) {
    EXPECT_TRUE(paused[k] == paused[5]) << "paused frame " << k + 1 << " differs from the held one";
    EXPECT_EQ(times[k], times[5]) << "the clock holds";
  }
  // paused[10] must equal plain[6] and paused[13] plain[9]: with the 4 held frames taken out, no
  // moment is lost or repeated.
  for (int k = 10; k < 14; ++k) EXPECT_TRUE(paused[k] == plain[k - 4]) << "frame " << k + 1;
}
