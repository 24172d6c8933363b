#include "app/main_window.h"

#include <algorithm>

#include "app/status_line.h"
#include "device/opengl_device.h"
#include "platform/counter.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"
#include "scene/debug.h"

TfrmMain::TfrmMain(WsWindow* window, const TPartRegistry& registry, TRunSettings settings,
                   std::function<std::unique_ptr<TSoundtrack>()> makeSoundtrack)
    : window_(window),
      registry_(registry),
      settings_(settings),
      makeSoundtrack_(std::move(makeSoundtrack)) {}

TfrmMain::~TfrmMain() { FinishDemo(); }

bool TfrmMain::InitDemo(std::string& error) {
  window_->HideCursor();

  // An offline run's counter ticks once per presented frame at `fps` ticks per second,
  // so every measured frame lasts exactly 1/fps s.
  if (settings_.OfflineFps) offlineCounter_ = std::make_unique<ManualCounter>(*settings_.OfflineFps);
  Device = std::make_unique<T3dOpenGLDevice>(offlineCounter_.get());

  TDemoSetup setup;
  setup.Request.Fullscreen = !settings_.Windowed;
  setup.Request.Width = settings_.WindowWidth;
  setup.Request.Height = settings_.WindowHeight;
  setup.Request.ColorBits = 32;
  setup.Request.DepthBits = 24;
  setup.Request.ShareLists = true;

  MainContext = Device->CreateContext(window_, 0, setup.Request);
  if (!MainContext) {
    error = Device->LastError().empty() ? "cannot create the OpenGL context of the window"
                                        : Device->LastError();
    return false;
  }
  Device->SetContext(MainContext);
  Device->Timing->Reset();
  setup.Device = Device.get();

  Player = makeSoundtrack_();
  Player->Init(setup);

  ownedParts_ = CreateScheduledParts(registry_, setup);
  for (int slot = 0; slot < PartSlotCount; ++slot) Parts[slot] = ownedParts_.Parts[slot].get();
  LinkScheduledParts(registry_, ownedParts_);
  if (settings_.Rehearse) RehearseFrames();

  Player->Start();
  Device->Timing->Reset();
  SetClockFromSongPosition();
  return true;
}

std::vector<double> TfrmMain::RehearsalTimes(const std::array<TDemoPart*, PartSlotCount>& parts, double first,
                                             double last) {
  // One hundredth after a boundary: the first frame that sees the change.
  constexpr double kJustAfter = 1.0;
  std::vector<double> times = {first};
  for (const TDemoPart* part : parts) {
    if (!part) continue;
    for (double boundary : {part->StartTime, part->EndTime}) {
      const double t = boundary + kJustAfter;
      if (t > first && t <= last) times.push_back(t);
    }
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

void TfrmMain::RehearseFrames() {
  const double first = settings_.StartSeconds * 100.0;
  const double last = std::min(settings_.EndTime, DemoEndTime);
  Device->SaveStates();
  for (double t : RehearsalTimes(Parts, first, last)) {
    Device->Timing->Total = t / 100.0;
    RunFirstPass(t);
    Device->SetContext(MainContext);
    SetUpMainContext(t);
    RunSecondPass(t);
  }
  gl->Finish();  // the driver's work done here, not in the first frame
  for (TDemoPart* part : Parts)
    if (part) part->Rewind();
  Device->SetContext(MainContext);
  Device->RestoreStates();
}

void TfrmMain::SetClockFromSongPosition() {
  if (offlineCounter_) {
    // Offline, the clock starts exactly at the start point; nothing is playing.
    Device->Timing->Total = settings_.StartSeconds;
    return;
  }
  // The position is an unsigned byte count whatever the player reports.
  uint32_t position = Player->GetPosition();
  Device->Timing->Total = static_cast<double>(position) / SongBytesPerSecond;
}

void TfrmMain::DrawFrame() {
  Checkpoint("DrawFrame Start");
  // The demo time changes only inside Present, so it holds for the whole frame.
  const double t = Device->Timing->DemoTime();
  if (t > settings_.EndTime) SetQuitRequested(true);  // this frame is still drawn

  RunFirstPass(t);
  Checkpoint("AllBefore done");
  Device->SetContext(MainContext);
  Checkpoint("Activate main context");
  SetUpMainContext(t);
  RunSecondPass(t);
  Checkpoint("AllDraw done");
  Device->EndFrame();
  if (OnFrameDrawn) OnFrameDrawn();
  PresentFrame();
  Checkpoint("Swap");
  UpdateCaption();
}

void TfrmMain::RunFirstPass(double t) {
  for (TDemoPart* part : Parts)
    if (part && part->IsActive(t)) part->Before();
}

std::array<float, 4> TfrmMain::ClearColorAt(double t) {
  if (t > SecondHalfTime) return {0.0f, 0.2f, 0.0f, 0.0f};
  return {17.0f / 255.0f, 33.0f / 255.0f, 204.0f / 255.0f, 0.0f};
}

void TfrmMain::SetUpMainContext(double t) {
  const std::array<float, 4> clear = ClearColorAt(t);
  gl->ClearColor(clear[0], clear[1], clear[2], clear[3]);
  Device->Clear(3);
  Device->BeginFrame();
  Device->SetMatrixMode(0);
  Device->LoadIdentity();
  const double aspect = static_cast<double>(Device->GetWidth()) / static_cast<double>(Device->GetHeight());
  Device->Perspective(60.0f, static_cast<float>(aspect), 1.0f, 1000.0f);
  Device->SetMatrixMode(1);
  Device->LoadIdentity();
  Device->Translate(0.0f, 0.0f, -40.0f);
}

void TfrmMain::RunSecondPass(double t) {
  for (TDemoPart* part : Parts)
    if (part && part->IsActive(t)) part->Draw();
}

void TfrmMain::PresentFrame() {
  T3dTiming& clock = *Device->Timing;
  const int32_t ticksBefore = clock.FrameCount;
  if (offlineCounter_) offlineCounter_->Advance(1);
  Device->Present();
  if (offlineCounter_ && clock.FrameCount != ticksBefore) {
    // Frame k+1 is drawn at exactly start + k/fps: computed, not summed from 32-bit
    // frame times, so no rounding builds up over a long run.
    ++framesPresented_;
    clock.Total = settings_.StartSeconds +
                  static_cast<double>(framesPresented_) / static_cast<double>(*settings_.OfflineFps);
  }
}

void TfrmMain::UpdateCaption() {
  const T3dTiming& clock = *Device->Timing;
  // The byte count is shown as a signed 32-bit number, as the caption always showed it.
  const int32_t songPosition = static_cast<int32_t>(Player->GetPosition());
  statusLine_ = FormatStatusLine(clock.DemoTime(), songPosition, clock.FramesPerSecond());
  window_->SetCaption(statusLine_);
}

void TfrmMain::FormKeyDown(uint16_t key) {
  if (key == VK_ESCAPE) SetQuitRequested(true);
}

void TfrmMain::FormCloseQuery() { SetQuitRequested(true); }

void TfrmMain::ProcessMessages() {
  WsEvents events = window_->PumpEvents();
  if (events.EscapePressed) FormKeyDown(VK_ESCAPE);
  if (events.CloseRequested) FormCloseQuery();
}

void TfrmMain::FinishDemo() {
  if (Player) {
    Player->Stop();
    Player.reset();
  }
  // Parts may hold the device's textures and contexts, so they go before the device.
  Parts = {};
  ownedParts_ = TPartSlots{};
  MainContext = nullptr;
  Device.reset();
}
