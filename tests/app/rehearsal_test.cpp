// The start-up rehearsal with the real parts and assets: the frames of a run are the
// same pixels with and without it, in both halves of the demo, and with its later moments
// drawn between the run's frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/pixel_rehearsal.h"
#include "app/soundtrack.h"
#include "device/opengl_device.h"
#include "parts/demo_random.h"
#include "parts/schedule.h"
#include "platform/gl_api.h"
#include "platform/headless_context.h"
#include "platform/window_system.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 160, kHeight = 120;

class RehearsalPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* data = std::getenv("DUSKWAVE_DATA");
    if (!data || !fs::exists(fs::path(data) / "tst.jpg")) GTEST_SKIP() << "no generated data in DUSKWAVE_DATA";
    dataFolder_ = data;
    RegisterScheduleClasses(registry_);
    SetDemoRandomSeed(0x5EED);  // the warps' jitter the same in every run
  }
  void TearDown() override {
    SetDemoRandomSeed(std::nullopt);
  }

  // Every frame of an offline run of `seconds` from `startSeconds`, read back from the
  // window, with the rehearsal at the start-up, none, or its later moments between frames.
  enum class TRehearse { None, AtStart, Later };
  std::vector<std::vector<uint8_t>> Frames(double startSeconds, TRehearse rehearse, double seconds = 0.6) {
    std::string error;
    auto window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = kWidth, .Height = kHeight}, error);
    if (!window) {
      ADD_FAILURE() << "no headless window: " << error;
      return {};
    }
    TRunSettings settings;
    settings.Windowed = true;
    settings.WindowWidth = kWidth;
    settings.WindowHeight = kHeight;
    settings.StartSeconds = startSeconds;
    settings.DataFolder = dataFolder_;
    settings.EndSeconds = startSeconds + seconds;
    settings.OfflineFps = 20;
    settings.Rehearse = rehearse != TRehearse::None;
    settings.RehearseLater = rehearse == TRehearse::Later;
    TfrmMain form(window.get(), registry_, settings, [](const T3dTiming& clock, const std::string&) { return MakeClockSoundtrack(clock); });
    EXPECT_TRUE(form.InitDemo(error)) << error;
    std::vector<std::vector<uint8_t>> frames;
    form.OnFrameDrawn = [&] {
      // The rehearsal's few-pixel viewports are gone with it: the run draws the whole window.
      GLint viewport[4] = {};
      gl->GetIntegerv(GL_VIEWPORT, viewport);
      EXPECT_EQ(viewport[2], kWidth);
      EXPECT_EQ(viewport[3], kHeight);
      std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
      gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
      gl->ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      frames.push_back(std::move(pixels));
    };
    while (!form.QuitRequested) form.DrawFrame();
    form.FinishDemo();
    return frames;
  }

  TPartRegistry registry_;
  std::string dataFolder_;
};

TEST_F(RehearsalPixels, FramesAreTheSameWithAndWithoutIt) {
  // The warp's first off-screen picture, the palms, sun and trumpet coming in; the
  // second half's warp and cube coming in.
  for (double start : {39.9, 72.6}) {
    SCOPED_TRACE(start);
    const auto plain = Frames(start, TRehearse::None);
    const auto rehearsed = Frames(start, TRehearse::AtStart);
    ASSERT_GE(plain.size(), 10u);
    ASSERT_EQ(rehearsed.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(rehearsed[i] == plain[i]) << "frame " << i;
  }
}

// Frames drawn with the later moments rehearsed between them are those of the whole
// rehearsal at the start-up, byte for byte, where the steps draw the parts that the first
// warp redraws into its picture (its feedback carries any pixel left behind). From 12 s
// the palms and "OpenGL" come in at 14 s and are rehearsed between frames while the warp's
// picture trails the strand and sun (a step's pixel left in it would spread); from 0 every
// moment after 1 s is rehearsed between frames, the chrome word alone at the start-up, and
// "presents" has risen into view by 7 s.
TEST_F(RehearsalPixels, FramesWithTheLaterMomentsBetweenThemAreThoseOfTheWholeRehearsalAtTheStartUp) {
  struct Case {
    double Start, Seconds;
  };
  for (const Case& k : {Case{12.0, 2.5}, Case{0.0, 7.2}}) {
    SCOPED_TRACE(k.Start);
    const auto atStart = Frames(k.Start, TRehearse::AtStart, k.Seconds);
    const auto later = Frames(k.Start, TRehearse::Later, k.Seconds);
    ASSERT_GE(atStart.size(), 20u);
    ASSERT_EQ(later.size(), atStart.size());
    for (size_t i = 0; i < atStart.size(); ++i) EXPECT_TRUE(later[i] == atStart[i]) << "frame " << i;
  }
}

// While it lives every viewport set is at most a few pixels square from its own corner;
// after it the table is the one before and viewports are as asked.
TEST(PixelRehearsal, ShrinksViewportsOnlyWhileItLives) {
  WsHeadlessContext context(64, 48);
  if (!context.Ok()) GTEST_SKIP() << "no headless OpenGL: " << context.Error();
  GlApi* before = gl;
  auto viewport = [] {
    std::vector<GLint> v(4);
    gl->GetIntegerv(GL_VIEWPORT, v.data());
    return v;
  };
  constexpr GLint side = TPixelRehearsal::RehearsalSide;
  {
    TPixelRehearsal pixels;
    gl->Viewport(3, 5, 64, 48);
    EXPECT_EQ(viewport(), (std::vector<GLint>{3, 5, side, side}));
    gl->Viewport(0, 0, 2, 40);  // a side already small stays
    EXPECT_EQ(viewport(), (std::vector<GLint>{0, 0, 2, side}));
  }
  EXPECT_EQ(gl, before);
  gl->Viewport(3, 5, 64, 48);
  EXPECT_EQ(viewport(), (std::vector<GLint>{3, 5, 64, 48}));
}

}  // namespace
