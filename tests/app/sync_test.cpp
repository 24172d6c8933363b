// Live sync with an editor: the test's editor (tests/support/sync_editor.h, written from
// the protocol's description) drives a demo file's form through the session as the
// program's loop does: keys, rows and pause reach the picture, SAVE_TRACKS writes the
// track files, a demo plays from them (or from the editor's project) on its own, an
// editor that is not there, goes away or sends garbage leaves the demo playing, and an
// offline run renders the editor's keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/dev_mode.h"
#include "app/frame_picture.h"
#include "app/main_window.h"
#include "app/runner.h"
#include "app/soundtrack.h"
#include "app/sync_session.h"
#include "device/opengl_device.h"
#include "parts/demo_file.h"
#include "parts/sync_files.h"
#include "platform/image_decode.h"
#include "platform/window_system.h"
#include "tests/support/sync_editor.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_data.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 32, kHeight = 24;

// 120 beats a minute at 8 rows a beat: 16 rows a second, so at 16 frames a second
// frame k of an offline run shows row k.
constexpr const char* kDemo = R"([demo]
end = 20.0
bpm = 120
rows_per_beat = 8

[[part]]
id = "veil"
kind = "fade"
start = 0.0
end = 20.0
color = { tracks = ["veil:r", "veil:g", "veil:b"] }
opacity = { track = "veil:opacity" }
)";

using TRgb = std::array<int, 3>;

void ExpectColour(const TRgb& got, double r, double g, double b, const std::string& what) {
  EXPECT_NEAR(got[0], r * 255, 1.0) << what;
  EXPECT_NEAR(got[1], g * 255, 1.0) << what;
  EXPECT_NEAR(got[2], b * 255, 1.0) << what;
}

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_.File("demo.toml")) << kDemo;
    std::string error;
    ASSERT_TRUE(ReadDemoFile(dir_.File("demo.toml"), registry_, {.AssetFolder = dir_.Path().string()}, demo_, error))
        << error;
  }
  void TearDown() override {
    form_.reset();
    window_.reset();
  }

  // The form of the demo file, its tracks from a live session with the editor at `port`,
  // on a clock that steps 1/16 s a frame.
  void StartLive(uint16_t port) {
    sync_ = std::make_unique<TSyncSession>(
        TSyncSession::TMode::Live, [this](const std::string& m) { notices_.push_back(m); },
        [this](const std::string& m) { warnings_.push_back(m); });
    std::string error;
    ASSERT_TRUE(sync_->Start(demo_, dir_.File("demo.toml"), {"127.0.0.1", port}, error)) << error;
    window_ = WsWindow::Create({.Backend = WsBackend::Headless, .Width = kWidth, .Height = kHeight}, error);
    if (!window_) GTEST_SKIP() << "no headless window: " << error;
    TRunSettings settings;
    settings.Demo = demo_;
    settings.DemoFile = dir_.File("demo.toml");
    settings.EndSeconds = 20;
    settings.OfflineFps = 16;
    settings.Rehearse = false;
    settings.Tracks = sync_->Tracks();
    form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings,
                                       [](const T3dTiming& clock, const std::string&) { return MakeClockSoundtrack(clock); });
    ASSERT_TRUE(form_->InitDemo(error)) << error;
    form_->OnFrameDrawn = [this] {
      std::vector<uint8_t> rgb;
      ReadFrameRgb(kWidth, kHeight, rgb);
      const size_t middle = (size_t(kHeight / 2) * kWidth + kWidth / 2) * 3;
      pixel_ = {rgb[middle], rgb[middle + 1], rgb[middle + 2]};
    };
  }

  // One pass of the program's loop: a frame, then what the editor sent.
  void Step() {
    form_->DrawFrame();
    sync_->Poll(*form_);
  }
  // Steps (a little apart, so the editor's thread answers) until `done` holds.
  bool StepUntil(const std::function<bool()>& done, double seconds = 10.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return true;
  }
  // Whether the middle of the picture is (r, g, b), within a step of 8 bits.
  bool Shows(double r, double g, double b) const {
    return std::abs(pixel_[0] - r * 255) <= 1 && std::abs(pixel_[1] - g * 255) <= 1 && std::abs(pixel_[2] - b * 255) <= 1;
  }
  std::string Pixel() const {
    return "the picture shows " + std::to_string(pixel_[0]) + ", " + std::to_string(pixel_[1]) + ", " +
           std::to_string(pixel_[2]) + "\n" + Notices();
  }
  // A few steps apart in time: what the editor sent meanwhile has arrived.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      Step();
    }
  }
  double Seconds() const { return form_->Device->Timing->DemoTime() / 100.0; }
  bool Said(const std::string& words) const {
    for (const std::string& n : notices_)
      if (n.find(words) != std::string::npos) return true;
    return false;
  }
  std::string Notices() const {
    std::string all;
    for (const std::string& n : notices_) all += n + "\n";
    return all;
  }

  TTempDir dir_{"dw_sync"};
  TPartRegistry registry_ = [] {
    TPartRegistry r;
    RegisterScheduleClasses(r);
    return r;
  }();
  TDemoDescription demo_;
  std::unique_ptr<TSyncSession> sync_;
  std::unique_ptr<WsWindow> window_;
  std::unique_ptr<TfrmMain> form_;
  TRgb pixel_{};
  std::vector<std::string> notices_, warnings_;
};

}  // namespace

TEST_F(SyncTest, TheEditorsKeysRowsAndPauseReachThePictureAndTheDemoSendsItsRows) {
  TTestSyncEditor editor;
  editor.SetKey("veil:r", 0, 0.0f, 1);  // linear from 0 at row 0 to 1 at row 16
  editor.SetKey("veil:r", 16, 1.0f, 0);
  editor.SetKey("veil:g", 0, 0.0f, 2);  // smooth from 0 to 1
  editor.SetKey("veil:g", 16, 1.0f, 0);
  editor.SetRow(4);  // the editor's cursor, paused (as it starts)
  StartLive(editor.Port());
  if (!form_) return;
  ASSERT_TRUE(StepUntil([&] { return editor.Requested().size() == 4; })) << Notices() << editor.Problem();
  EXPECT_EQ(editor.Requested(), (std::vector<std::string>{"veil:r", "veil:g", "veil:b", "veil:opacity"}))
      << "in file order";
  EXPECT_TRUE(Said("connected to the sync editor at 127.0.0.1:" + std::to_string(editor.Port()))) << Notices();
  // Paused at the editor's cursor, row 4: r linear 0.25, g smooth 0.15625, b a track
  // without keys (0), opacity without keys too: 0, so nothing covers the black.
  ASSERT_TRUE(StepUntil([&] { return Seconds() == 0.25; })) << Seconds();
  EXPECT_TRUE(form_->Dev().Paused());
  Settle();
  EXPECT_TRUE(Shows(0, 0, 0)) << "an opacity track without keys is 0: " << Pixel();
  editor.SetKey("veil:opacity", 0, 1.0f, 0);
  EXPECT_TRUE(StepUntil([&] { return Shows(0.25, 0.15625, 0); }))
      << "a key typed while paused shows the paused moment again: " << Pixel();
  editor.SetKey("veil:b", 0, 1.0f, 0);
  editor.DeleteKey("veil:g", 0);  // g: 1 before its only key
  EXPECT_TRUE(StepUntil([&] { return Shows(0.25, 1, 1); })) << "keys set and deleted: " << Pixel();
  editor.SetRow(8);
  EXPECT_TRUE(StepUntil([&] { return Shows(0.5, 1, 1); })) << "the editor's cursor moved to row 8: " << Pixel();
  EXPECT_DOUBLE_EQ(Seconds(), 0.5);

  editor.Pause(false);
  ASSERT_TRUE(StepUntil([&] { return editor.RowsFromDemo().size() >= 3; })) << Notices();
  EXPECT_FALSE(form_->Dev().Paused());
  const std::vector<uint32_t> rows = editor.RowsFromDemo();
  EXPECT_EQ(rows[0], 9u) << "playing, the demo says each row it reaches, not the one it was sent";
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], rows[i - 1] + 1);
  editor.Pause(true);
  EXPECT_TRUE(StepUntil([&] { return form_->Dev().Paused(); }));
  const size_t sent = editor.RowsFromDemo().size();
  Settle();
  EXPECT_EQ(editor.RowsFromDemo().size(), sent) << "paused, no rows go out";
  EXPECT_TRUE(editor.Problem().empty()) << editor.Problem();
}

TEST_F(SyncTest, SaveTracksWritesEveryTrackAndTheDemoPlaysFromThemOrFromTheProject) {
  {
    TTestSyncEditor editor;
    editor.SetKey("veil:r", 0, 0.0f, 1);
    editor.SetKey("veil:r", 16, 1.0f, 0);
    editor.SetKey("veil:g", 0, 0.75f, 0);
    editor.SetKey("veil:opacity", 0, 1.0f, 0);
    editor.SetRow(4);
    StartLive(editor.Port());
    if (!form_) return;
    ASSERT_TRUE(StepUntil([&] { return editor.Requested().size() == 4 && Shows(0.25, 0.75, 0); })) << Pixel();
    editor.SaveTracks();
    ASSERT_TRUE(StepUntil([&] { return Said("saved 4 tracks"); })) << Notices();
  }
  TSyncTrack r("veil:r");
  std::string error;
  ASSERT_TRUE(ReadTrackFile(dir_.File("demo_veil-3Ar.track"), r, error)) << error;
  EXPECT_EQ(r.Keys(), (std::vector<TSyncKey>{{0, 0.0f, ipLinear}, {16, 1.0f, ipStep}}));
  TSyncTrack b("veil:b");
  ASSERT_TRUE(ReadTrackFile(dir_.File("demo_veil-3Ab.track"), b, error)) << error;
  EXPECT_TRUE(b.Keys().empty());
  form_.reset();

  // The program on its own: from the track files, then from the editor's project instead.
  std::ofstream(dir_.File("demo.rocket")) << R"(<?xml version="1.0" encoding="utf-8"?>
<sync rows="128"><tracks>
<track name="veil:r"><key row="0" value="1.0" interpolation="0"/></track>
<track name="veil:b"><key row="0" value="0.0" interpolation="1"/><key row="16" value="1.0" interpolation="0"/></track>
<track name="veil:opacity"><key row="0" value="1.0" interpolation="0"/></track>
</tracks></sync>
)";
  std::ofstream(dir_.File("project.toml")) << kDemo << "\n[sync]\nproject = \"demo.rocket\"\n";
  const struct {
    std::string Demo;
    double R, G, B;
    std::string Warning;
  } runs[] = {
      {"demo.toml", 0.5, 0.75, 0, ""},
      {"project.toml", 1, 0, 0.5, "warning: the project " + dir_.File("demo.rocket") + " has no track \"veil:g\""},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.Demo);
    const fs::path frames = dir_.Path() / ("frames_" + run.Demo);
    std::ostringstream out, err;
    ASSERT_EQ(RunDuskwave({"--demo", dir_.File(run.Demo), "--headless", "--size", "32x24", "--fps", "16", "--start",
                           "0.5", "--to", "0.5", "--frames", frames.string()},
                          out, err),
              0)
        << err.str();
    ImageData image;
    const std::vector<uint8_t> png = ReadFileBytes(frames / "frame_000001.png");
    ASSERT_TRUE(ImageDecode(png.data(), png.size(), image, error)) << error;
    const uint8_t* p = &image.Scanlines[(size_t(kHeight / 2) * kWidth + kWidth / 2) * 3];  // B, G, R
    ExpectColour({p[2], p[1], p[0]}, run.R, run.G, run.B, "row 8");
    if (run.Warning.empty())
      EXPECT_EQ(err.str().find("warning"), std::string::npos) << err.str();
    else
      EXPECT_NE(err.str().find(run.Warning), std::string::npos) << err.str();
  }
}

TEST_F(SyncTest, NoEditorAnEditorGoneAndGarbageLeaveTheDemoPlayingAndItComesBack) {
  TTestSyncEditor editor;
  editor.SetKey("veil:r", 0, 0.5f, 0);
  editor.SetKey("veil:opacity", 0, 1.0f, 0);
  editor.Pause(false);
  editor.SetRow(8);  // playing from row 8 (0.5 s) whenever the demo connects
  editor.Quit();     // not there at the start
  StartLive(editor.Port());
  if (!form_) return;
  const std::string address = "127.0.0.1:" + std::to_string(editor.Port());
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(notices_.size(), 1u) << Notices();
  EXPECT_TRUE(Said("no sync editor at " + address)) << Notices();
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("4 tracks have no file yet (\"veil:r\", \"veil:g\", \"veil:b\", \"veil:opacity\")"),
            std::string::npos)
      << warnings_[0];
  EXPECT_GT(Seconds(), 0.25) << "the demo plays on meanwhile";

  ASSERT_TRUE(editor.Listen());
  ASSERT_TRUE(StepUntil([&] { return Shows(0.5, 0, 0); })) << "connected a second later: " << Pixel();

  editor.Disconnect();  // the editor closed
  ASSERT_TRUE(StepUntil([&] { return Said("the sync editor at " + address + " has gone"); })) << Notices();
  Step();
  EXPECT_TRUE(Shows(0.5, 0, 0)) << "the last values stay: " << Pixel();
  ASSERT_TRUE(StepUntil([&] { return editor.Connections() == 2 && editor.Requested().size() == 4; })) << Notices();

  // Garbage drops the connection with what it was; the demo goes on and tries again.
  const double before = Seconds();
  editor.SendRaw({0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // SET_KEY for track 9
  ASSERT_TRUE(StepUntil([&] { return Said("SET_KEY for track 9, but only tracks 0 to 3 were asked for"); }))
      << Notices();
  EXPECT_TRUE(Said("dropped the connection to the sync editor at " + address)) << Notices();
  EXPECT_GT(Seconds(), before);
  Step();
  EXPECT_TRUE(Shows(0.5, 0, 0)) << "the values stay after garbage: " << Pixel();
  ASSERT_TRUE(StepUntil([&] { return editor.Connections() == 3; })) << Notices();
}

TEST_F(SyncTest, AnOfflineRunRendersTheEditorsKeysAskedForOnceBeforeTheFirstFrame) {
  TTestSyncEditor editor;
  editor.SetKey("veil:r", 0, 0.0f, 1);
  editor.SetKey("veil:r", 16, 1.0f, 0);
  editor.SetKey("veil:g", 0, 0.0f, 3);  // ramp
  editor.SetKey("veil:g", 16, 1.0f, 0);
  editor.SetKey("veil:opacity", 0, 1.0f, 0);
  editor.SetRow(100);  // its cursor and pause mean nothing to an offline run
  const fs::path frames = dir_.Path() / "frames";
  std::ostringstream out, err;
  ASSERT_EQ(RunDuskwave({"--demo", dir_.File("demo.toml"), "--headless", "--size", "32x24", "--fps", "16", "--to", "1",
                         "--frames", frames.string(), "--sync", editor.Address()},
                        out, err),
            0)
      << err.str();
  EXPECT_NE(err.str().find("the tracks from the sync editor at " + editor.Address() + ": 4 tracks, 5 keys"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(err.str().find("warning"), std::string::npos) << "no track file is needed: " << err.str();
  for (const auto& [frame, r, g] : {std::tuple{1, 0.0, 0.0}, {5, 0.25, 0.0625}, {13, 0.75, 0.5625}, {18, 1.0, 1.0}}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", frame);
    ImageData image;
    std::string error;
    const std::vector<uint8_t> png = ReadFileBytes(frames / name);
    ASSERT_TRUE(ImageDecode(png.data(), png.size(), image, error)) << name << ": " << error;
    const uint8_t* p = &image.Scanlines[(size_t(kHeight / 2) * kWidth + kWidth / 2) * 3];
    ExpectColour({p[2], p[1], p[0]}, r, g, 0, name);
  }
  EXPECT_TRUE(TTestSyncEditor::WaitFor([&] { return !editor.Connected(); }, 5.0)) << "the run closed the connection";

  // No editor at all: the run does not start, and says where it looked.
  editor.Quit();
  std::ostringstream out2, err2;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunDuskwave({"--demo", dir_.File("demo.toml"), "--headless", "--size", "32x24", "--frames",
                         (dir_.Path() / "none").string(), "--sync", editor.Address()},
                        out2, err2),
            1);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4900));
  EXPECT_NE(err2.str().find("--sync: no sync editor answered at " + editor.Address() + " within 5 s"),
            std::string::npos)
      << err2.str();
  EXPECT_FALSE(fs::exists(dir_.Path() / "none")) << "no frames folder for a run that did not start";
}
