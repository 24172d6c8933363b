// form_fixture.h: the form (app/main_window.h) on a real headless OpenGL device, with
// parts of the test's own that record when they are called and what they see, standing
// in every slot of the real schedule, and a soundtrack at a fixed position.
//
//   class MyTest : public FormTest {};
//   TEST_F(MyTest, ...) { TfrmMain& form = Start(); FrameAt(7250); ... }
//
// Start() runs InitDemo offline at 100 frames per second unless a song position or
// settings say otherwise; FrameAt(t) draws one frame at exactly demo time t.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dev/dev_mode.h"
#include "app/main_window.h"
#include "app/offline/frame_picture.h"
#include "demo/demo_file.h"
#include "parts/schedule.h"
#include "device/opengl_device.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"
#include "scene/debug.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

struct TCall {
  std::string What;  // "Before 3", "Draw 3"
  double T;
};

struct TLog {
  std::vector<TCall> Calls;
  std::vector<std::string> Labels;
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TCall& c : Calls) texts.push_back(c.What);
    return texts;
  }
};

inline TLog* g_log = nullptr;
void RecordLabel(std::string_view label) {
  if (g_log) g_log->Labels.emplace_back(label);
}

class TProbePart : public TDemoPart {
 public:
  explicit TProbePart(TLog& log) : Log(log) {}
  void Init(const TDemoSetup& setup) override {
    TDemoPart::Init(setup);
    ContextCurrentAtInit = setup.Device->CurrentContext == setup.Device->MainContext;
    WindowVisibleAtInit = setup.Device->MainContext->Window->Visible();
  }
  void Before() override { Log.Calls.push_back({"Before " + std::to_string(Slot), Device->Timing->DemoTime()}); }
  void Draw() override {
    TDemoPart::Draw();
    Log.Calls.push_back({"Draw " + std::to_string(Slot), Device->Timing->DemoTime()});
    if (Slot == 0) {
      gl->GetFloatv(GL_PROJECTION_MATRIX, Projection);
      gl->GetFloatv(GL_MODELVIEW_MATRIX, Modelview);
    }
    gl->Enable(GL_CULL_FACE);  // state a part may leave behind on purpose
  }
  void Rewind() override { Log.Calls.push_back({"Rewind " + std::to_string(Slot), Device->Timing->DemoTime()}); }
  TLog& Log;
  int Slot = -1;
  bool ContextCurrentAtInit = false;
  bool WindowVisibleAtInit = true;
  float Projection[16] = {};
  float Modelview[16] = {};
};

// Every scheduled class as a probe, so the real timeline runs on the real loop.
TPartRegistry ProbeRegistry(TLog& log) {
  TPartRegistry registry;
  for (const TScheduleEntry& e : Schedule)
    registry.Add(TPartClass{e.ClassName, [&log] { return std::make_unique<TProbePart>(log); }, {}, {}, {}});
  return registry;
}

// A clock value in seconds whose demo time (× 100) is exactly `t` centiseconds: t / 100
// itself is often a hair off (72.68 × 100 = 7268.000000000001).
double SecondsFor(double t) {
  const double guess = t / 100.0;
  double below = guess, above = guess;
  for (int i = 0; i < 64; ++i) {
    if (below * 100.0 == t) return below;
    if (above * 100.0 == t) return above;
    below = std::nextafter(below, -INFINITY);
    above = std::nextafter(above, INFINITY);
  }
  ADD_FAILURE() << "no clock value gives exactly " << t;
  return guess;
}

class TFixedSoundtrack : public TSoundtrack {
 public:
  explicit TFixedSoundtrack(uint32_t position, std::vector<std::string>* calls)
      : position_(position), calls_(calls) {}
  void Init(const TDemoSetup&) override { calls_->push_back("Init"); }
  void Start() override { calls_->push_back("Start"); }
  void Stop() override { calls_->push_back("Stop"); }
  uint32_t GetPosition() override { return position_; }

 private:
  uint32_t position_;
  std::vector<std::string>* calls_;
};

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    window_ = WsWindow::Create({.Backend = WsBackend::Headless, .Width = kWidth, .Height = kHeight}, error);
    if (!window_) GTEST_SKIP() << "no headless window: " << error;
    g_log = &log_;
    previousSink_ = SetCheckpointSink(RecordLabel);
  }
  void TearDown() override {
    form_.reset();
    SetCheckpointSink(previousSink_);
    g_log = nullptr;
  }

  // Starts the form; offline unless `songPosition` is given (then the clock starts from it).
  TfrmMain& Start(std::optional<uint32_t> songPosition = std::nullopt, TRunSettings settings = {}) {
    if (!songPosition && !settings.OfflineFps) settings.OfflineFps = 100;
    settings.RehearseLater = rehearseLater_;
    registry_ = ProbeRegistry(log_);
    const uint32_t position = songPosition.value_or(0);
    form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings, [this, position](const T3dTiming&, const std::string&) {
      return std::make_unique<TFixedSoundtrack>(position, &playerCalls_);
    });
    std::string error;
    const bool started = form_->InitDemo(error);
    EXPECT_TRUE(started) << error;
    if (!started) return *form_;
    // One class can fill two slots, so each probe learns its slot from where it sits.
    for (int slot = 0; slot < PartSlotCount; ++slot)
      if (form_->Parts[slot]) static_cast<TProbePart&>(*form_->Parts[slot]).Slot = slot;
    startupCalls_ = log_.Calls;
    log_.Calls.clear();
    log_.Labels.clear();
    return *form_;
  }

  // One frame at exactly demo time t (centiseconds); the parts' calls of that frame.
  std::vector<std::string> FrameAt(double t) {
    form_->Device->Timing->Seek(SecondsFor(t));
    EXPECT_EQ(form_->Device->Timing->DemoTime(), t);
    log_.Calls.clear();
    form_->DrawFrame();
    return log_.Texts();
  }

  TProbePart& Probe(int slot) { return static_cast<TProbePart&>(*form_->Parts[slot]); }

  // Starts the form on the demo file `file` of the real kinds as --watch plays it
  // (offline at 25 frames per second from 2 s), its notices collected in `notices`.
  // Each call of the returned function draws a frame and gives its middle pixel (RGB).
  std::function<std::vector<int>()> StartWatched(const std::filesystem::path& file, std::vector<std::string>& notices) {
    TRunSettings settings;
    settings.OfflineFps = 25;
    settings.StartSeconds = 2;
    settings.DataFolder = file.parent_path().string();
    settings.DemoFile = file.string();
    settings.Watch = true;
    settings.Notice = [&notices](const std::string& message) { notices.push_back(message); };
    registry_ = TPartRegistry{};
    RegisterScheduleClasses(registry_);
    std::string error;
    if (!ReadDemoFile(settings.DemoFile, registry_, {.AssetFolder = settings.DataFolder}, settings.Demo, error)) {
      ADD_FAILURE() << error;
      return {};
    }
    form_ = std::make_unique<TfrmMain>(window_.get(), registry_, settings, [this](const T3dTiming&, const std::string&) {
      return std::make_unique<TFixedSoundtrack>(0, &playerCalls_);
    });
    if (!form_->InitDemo(error)) {
      ADD_FAILURE() << error;
      return {};
    }
    form_->OnFrameDrawn = [this] { ReadFrameRgb(kWidth, kHeight, frameRgb_); };
    return [this] {
      form_->DrawFrame();
      const size_t at = (size_t(kHeight / 2) * size_t(kWidth) + size_t(kWidth / 2)) * 3;
      return std::vector<int>{frameRgb_[at], frameRgb_[at + 1], frameRgb_[at + 2]};
    };
  }

  std::unique_ptr<WsWindow> window_;
  TPartRegistry registry_;
  std::unique_ptr<TfrmMain> form_;
  std::vector<std::string> playerCalls_;
  std::vector<TCall> startupCalls_;  // what the parts were asked during InitDemo (slots still -1)
  // Off: the whole rehearsal at the start-up, so that a frame's calls are that frame's
  // only; a test of the rehearsal between frames sets it before Start.
  bool rehearseLater_ = false;
  TLog log_;
  TCheckpointSink previousSink_ = nullptr;
  std::vector<uint8_t> frameRgb_;  // the last frame StartWatched's function drew
};

}  // namespace
