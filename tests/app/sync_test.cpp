// Live sync with an editor: the test's editor (tests/support/sync_editor.h, written from
// the protocol's description) drives a demo file's form through the session as the
// program's loop does: keys, rows and pause reach the picture, SAVE_TRACKS writes the
// track files, a demo plays from them (or from the editor's project) on its own, an
// editor that is not there, goes away, sends garbage or closes at once leaves the demo
// playing, the editor's cursor past the end holds the last moment, an offline run
// renders the editor's keys, track files that are no files are one warning each, and a
// save never writes outside the demo file's folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/dev/dev_mode.h"
#include "app/form_sync_player.h"
#include "app/offline/frame_picture.h"
#include "app/main_window.h"
#include "app/runner.h"
#include "app/soundtrack.h"
#include "demo/sync_session.h"
#include "device/opengl_device.h"
#include "demo/demo_file.h"
#include "demo/sync_files.h"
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

  // One pass of the program's loop (app/frame_loop.cpp): a frame, which past the end
  // ends the run unless the session holds it, then what the editor sent.
  void Step() {
    form_->DrawFrame();
    TFormSyncPlayer player(*form_);
    if (form_->QuitRequested && sync_->HoldTheEnd(player)) form_->SetQuitRequested(false);
    sync_->Poll(player);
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
  // The moment shown is the editor in the window's playhead (app/dev/editor.h).
  EXPECT_DOUBLE_EQ(form_->Dev().ShownSeconds(), 0.5) << "the playhead follows the sync editor's cursor";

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
  form_->Dev().JumpTo(2.0);  // a scrub in the window while paused
  ASSERT_TRUE(StepUntil([&] { return editor.RowsFromDemo().size() > sent; })) << Notices();
  EXPECT_EQ(editor.RowsFromDemo().back(), 32u) << "the editor's cursor follows a scrub while paused";
  Settle();
  EXPECT_EQ(editor.RowsFromDemo().size(), sent + 1) << "once";
  EXPECT_TRUE(editor.Problem().empty()) << editor.Problem();
  EXPECT_EQ(editor.DroppedBytes(), 0u) << "the tracks are asked for after the editor's greeting";
}

TEST_F(SyncTest, TheEditorsCursorPastTheEndAndTheDemosEndHoldTheLastMomentWhileAnEditorIsConnected) {
  TTestSyncEditor editor;
  editor.SetKey("veil:r", 0, 0.0f, 1);  // r climbs from 0 at row 0 to 1 at row 320, the end
  editor.SetKey("veil:r", 320, 1.0f, 0);
  editor.SetKey("veil:opacity", 0, 1.0f, 0);
  editor.SetRow(400);  // 25 s: past the end (20 s), paused
  StartLive(editor.Port());
  if (!form_) return;
  constexpr double kLast = 20.0 - 1.0 / 16;  // the last frame's moment
  ASSERT_TRUE(StepUntil([&] { return Seconds() == kLast; })) << Seconds() << "\n" << Notices();
  editor.Pause(false);  // the editor plays, but its cursor is still past the end
  Settle();
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_FALSE(form_->QuitRequested) << "the cursor past the end does not end the run";
  EXPECT_EQ(Seconds(), kLast);
  EXPECT_TRUE(Shows(kLast / 20, 0, 0)) << Pixel();

  editor.SetRow(312);  // 19.5 s: the demo plays from there into its end, and holds it
  ASSERT_TRUE(StepUntil([&] { return !form_->Dev().Paused() && Seconds() > 19.5 && Seconds() < kLast; }))
      << Seconds() << "\n" << Notices();
  ASSERT_TRUE(StepUntil([&] { return form_->Dev().Paused(); })) << Seconds();
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_FALSE(form_->QuitRequested) << "the demo's end does not end the run while an editor is connected";
  EXPECT_EQ(Seconds(), kLast);

  editor.Disconnect();  // without the editor the run ends at the end, as without one
  EXPECT_TRUE(StepUntil([&] { return form_->QuitRequested; })) << Notices();
}

TEST_F(SyncTest, WithoutAnEditorTheRunEndsAtTheEnd) {
  TTestSyncEditor editor;
  editor.Quit();
  StartLive(editor.Port());
  if (!form_) return;
  int frames = 0;
  while (!form_->QuitRequested && frames < 1000) {
    Step();
    ++frames;
  }
  EXPECT_TRUE(form_->QuitRequested);
  EXPECT_EQ(frames, 322) << "every frame up to the first past 20 s at 16 frames a second";
}

TEST_F(SyncTest, AnEditorThatClosesAtOnceIsSaidToServeAnotherDemo) {
  TTestSyncEditor editor;
  editor.SetKey("veil:opacity", 0, 1.0f, 0);
  editor.CloseAtOnce(true);
  StartLive(editor.Port());
  if (!form_) return;
  const std::string address = "127.0.0.1:" + std::to_string(editor.Port());
  ASSERT_TRUE(StepUntil([&] { return editor.ClosedAtOnce() >= 3; })) << Notices();
  ASSERT_EQ(notices_.size(), 1u) << "said once, however often it closes: " << Notices();
  EXPECT_EQ(notices_[0].rfind("the sync editor at " + address + ": it closed the connection at once", 0), 0u)
      << notices_[0];
  EXPECT_NE(notices_[0].find("it is probably serving another demo"), std::string::npos) << notices_[0];

  editor.CloseAtOnce(false);  // the other demo let it go
  ASSERT_TRUE(StepUntil([&] { return editor.Requested().size() == 4 && Shows(0, 0, 0); })) << Notices();
  EXPECT_TRUE(Said("connected to the sync editor at " + address)) << Notices();
  form_.reset();
  sync_.reset();  // the editor is free for the next demo

  // An offline run does not start, and says why.
  editor.CloseAtOnce(true);
  std::ostringstream out, err;
  EXPECT_EQ(RunDuskwave({"--demo", dir_.File("demo.toml"), "--headless", "--size", "32x24", "--frames",
                         (dir_.Path() / "frames").string(), "--sync", editor.Address()},
                        out, err),
            1);
  EXPECT_NE(err.str().find("--sync: the sync editor at " + editor.Address() +
                           ": it closed the connection at once, before answering; it is probably serving another demo"),
            std::string::npos)
      << err.str();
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
  EXPECT_EQ(editor.DroppedBytes(), 0u) << "the tracks are asked for after the editor's greeting";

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

TEST_F(SyncTest, TrackFilesThatAreNoFilesAreOneWarningEachAndTheTrackIsZero) {
  fs::create_directory(dir_.File("demo_veil-3Ar.track"));                // a folder
  fs::create_symlink("/dev/zero", dir_.File("demo_veil-3Ag.track"));      // a device without end
  std::string error;
  TSyncTrack b("veil:b");
  b.Replace({{0, 0.5f, ipStep}});
  ASSERT_TRUE(WriteTrackFile(dir_.File("demo_veil-3Ab.track"), b, error)) << error;
  // veil:opacity has no file at all.
  TSyncSession files(TSyncSession::TMode::Files, nullptr, [this](const std::string& m) { warnings_.push_back(m); });
  ASSERT_TRUE(files.Start(demo_, dir_.File("demo.toml"), {}, error)) << error;
  ASSERT_EQ(warnings_.size(), 3u);
  EXPECT_EQ(warnings_[0], dir_.File("demo_veil-3Ar.track") + ": is a folder, not a regular file; the track \"veil:r\" is 0");
  EXPECT_EQ(warnings_[1],
            dir_.File("demo_veil-3Ag.track") + ": is a character device, not a regular file; the track \"veil:g\" is 0");
  EXPECT_EQ(warnings_[2], "the track \"veil:opacity\" has no file " + dir_.File("demo_veil-3Aopacity.track") + "; it is 0");
  for (const auto& [name, value] : {std::pair{"veil:r", 0.0}, {"veil:g", 0.0}, {"veil:b", 0.5}, {"veil:opacity", 0.0}}) {
    const auto track = files.Tracks()->Find(name);
    ASSERT_TRUE(track && track->HasValue()) << name;
    EXPECT_EQ(track->ValueAt(8), value) << name;
  }

  // The program plays on with them; a project that is no file stops the session, by name.
  std::ostringstream out, err;
  EXPECT_EQ(RunDuskwave({"--demo", dir_.File("demo.toml"), "--headless", "--size", "32x24", "--fps", "16", "--to", "0.1",
                         "--frames", (dir_.Path() / "frames").string()},
                        out, err),
            0)
      << err.str();
  EXPECT_NE(err.str().find("warning: " + dir_.File("demo_veil-3Ag.track") + ": is a character device"), std::string::npos)
      << err.str();
  fs::create_symlink("/dev/zero", dir_.File("demo.rocket"));
  demo_.Sync.Project = "demo.rocket";
  TSyncSession project(TSyncSession::TMode::Files, nullptr, nullptr);
  EXPECT_FALSE(project.Start(demo_, dir_.File("demo.toml"), {}, error));
  EXPECT_EQ(error, dir_.File("demo.rocket") + ": is a character device, not a regular file");
}

TEST_F(SyncTest, SavingNeverWritesOutsideTheDemosFolderAndSaysEachReasonOnce) {
  TTempDir elsewhere{"dw_sync_elsewhere"};
  fs::create_directory_symlink(elsewhere.Path(), dir_.File("out"));  // a link inside to a folder outside
  std::ofstream(dir_.File("plain")) << "a file, not a folder";
  const std::string escape = "../" + dir_.Path().filename().string() + "_escape/demo";
  const struct {
    std::string Tracks;
    std::string Reason;
  } cases[] = {
      {"out/demo", "the tracks' files would be outside the demo file's folder " + dir_.Path().string()},
      {escape, "the tracks' files would be outside the demo file's folder " + dir_.Path().string()},
      {"plain/demo", "cannot make the folder " + dir_.File("plain") + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tracks);
    demo_.Sync.Tracks = c.Tracks;
    TSyncSession files(TSyncSession::TMode::Files, nullptr, nullptr);
    std::string error;
    ASSERT_TRUE(files.Start(demo_, dir_.File("demo.toml"), {}, error)) << error;
    EXPECT_EQ(files.SaveTracks(error), 0);
    EXPECT_EQ(error.rfind(c.Reason, 0), 0u) << error;
    EXPECT_EQ(error.find(c.Reason, 1), std::string::npos) << "the reason once, not once per track: " << error;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
  EXPECT_FALSE(fs::exists(dir_.Path().parent_path() / (dir_.Path().filename().string() + "_escape")));

  // Inside the folder, through ".." that stays in it, the tracks are saved.
  demo_.Sync.Tracks = "sync/../tracks/demo";
  TSyncSession files(TSyncSession::TMode::Files, nullptr, nullptr);
  std::string error;
  ASSERT_TRUE(files.Start(demo_, dir_.File("demo.toml"), {}, error)) << error;
  EXPECT_EQ(files.SaveTracks(error), 4) << error;
  EXPECT_TRUE(fs::exists(dir_.File("tracks/demo_veil-3Ar.track")));
}
