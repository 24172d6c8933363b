#include "app/main_window.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/dev_overlay.h"
#include "app/frame_picture.h"
#include "app/status_line.h"
#include "formats/loader.h"
#include "parts/music_player.h"
#include "scene/texture.h"
#include "parts/demo_replay.h"
#include "device/opengl_context.h"
#include "device/opengl_device.h"
#include "formats/loader.h"
#include "platform/counter.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"
#include "scene/debug.h"

TfrmMain::TfrmMain(WsWindow* window, const TPartRegistry& registry, TRunSettings settings,
                   TSoundtrackFactory makeSoundtrack)
    : window_(window),
      registry_(registry),
      settings_(settings),
      makeSoundtrack_(std::move(makeSoundtrack)) {}

TfrmMain::~TfrmMain() { FinishDemo(); }

bool TfrmMain::InitDemo(std::string& error) {
  window_->HideCursor();

  // An offline run's counter runs at Num ticks per second and moves Den ticks per
  // presented frame, so every measured frame lasts exactly Den/Num s.
  if (settings_.OfflineFps) offlineCounter_ = std::make_unique<ManualCounter>(settings_.OfflineFps->Num);
  Device = std::make_unique<T3dOpenGLDevice>(offlineCounter_.get());

  TDemoSetup& setup = setup_;
  setup.Request = {.Fullscreen = !settings_.Windowed,
                   .Width = settings_.WindowWidth,
                   .Height = settings_.WindowHeight,
                   .ColorBits = 32,
                   .DepthBits = 24,
                   .ShareLists = true};
  setup.DataFolder = settings_.DataFolder;
  setup.Warning = settings_.Warning;

  MainContext = Device->CreateContext(window_, ckWindow, setup.Request);
  if (!MainContext) {
    error = Device->LastError().empty() ? "cannot create the OpenGL context of the window"
                                        : Device->LastError();
    return false;
  }
  if (auto* window = dynamic_cast<T3dOpenglContext*>(MainContext))
    window->PictureAspect = settings_.PictureAspect;
  Device->SetContext(MainContext);
  Device->Timing->Reset();
  setup.Device = Device.get();

  Player = makeSoundtrack_(*Device->Timing);
  Player->Init(setup);

  try {
    ownedParts_ = CreateScheduledParts(registry_, setup);
  } catch (const ELoadError& e) {
    // A missing scene file most often means the demo was started from another folder.
    if (!e.OpenFailed()) throw;
    error = std::string(e.what()) + "; --data DIR picks the folder that holds the demo's files";
    return false;
  }
  Parts = ownedParts_.Pointers();
  LinkScheduledParts(registry_, ownedParts_);
  if (settings_.Rehearse) RehearseFrames();
  // A later start point shows what an uninterrupted run shows there.
  const bool replay = settings_.StartSeconds > 0;
  TReplayFrame first;
  if (replay) first = ReplayDemoUpTo(*Device, MainContext, Parts, settings_.StartSeconds, ReplayFps());

  Player->Start();
  Device->Timing->Reset();
  SetClockFromSongPosition();
  if (replay) Device->Timing->SeekFrame(Device->Timing->Total, first.LastFrameSeconds);
  frameOriginSeconds_ = settings_.StartSeconds;
  overlayVisible_ = settings_.Overlay;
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
  const double last = std::min(settings_.EndSeconds * 100.0, DemoEndTime);
  Device->SaveStates();
  for (double t : RehearsalTimes(Parts, first, last)) {
    Device->Timing->Seek(t / 100.0);
    DrawDemoFrame(*Device, MainContext, Parts, t);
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
    Device->Timing->Seek(settings_.StartSeconds);
    return;
  }
  // The position is an unsigned byte count whatever the player reports.
  uint32_t position = Player->GetPosition();
  Device->Timing->Seek(static_cast<double>(position) / SongBytesPerSecond);
}

void TfrmMain::DrawFrame() {
  Checkpoint("DrawFrame Start");
  if (settings_.LoopTo && !WrapLoop()) return;
  // The demo time changes only inside Present, so it holds for the whole frame.
  const double t = Device->Timing->DemoTime();
  if (t > settings_.EndSeconds * 100.0) SetQuitRequested(true);  // this frame is still drawn

  DrawDemoFrame(*Device, MainContext, Parts, t, PartCallHook);
  DrawDevLayer();
  if (OnFrameDrawn) OnFrameDrawn();
  PresentFrame();
  Checkpoint("Swap");
  UpdateCaption();
}

void TfrmMain::PresentFrame() {
  T3dTiming& clock = *Device->Timing;
  const int32_t ticksBefore = clock.FrameCount;
  if (offlineCounter_) offlineCounter_->Advance(settings_.OfflineFps->Den);
  Device->Present();
  if (offlineCounter_ && clock.FrameCount != ticksBefore) {
    // Frame k+1 is drawn at exactly start + k·Den/Num: computed, not summed from 32-bit
    // frame times, so no rounding builds up over a long run.
    ++framesPresented_;
    clock.Seek(frameOriginSeconds_ + settings_.OfflineFps->SecondsAt(framesPresented_));
  }
  frameMs_.push_back(clock.LastFrameTime * 1000.0f);
  if (frameMs_.size() > DevOverlayGraphFrames) frameMs_.pop_front();
  // Paused, the next frame shows the same moment and nothing moves in it.
  if (paused_) clock.SeekFrame(pausedAtSeconds_, 0.0);
}

void TfrmMain::UpdateCaption() {
  const T3dTiming& clock = *Device->Timing;
  // The byte count is shown as a signed 32-bit number, as the caption always showed it.
  // Paused, the music is silent and its position holds with the picture.
  const int32_t songPosition = paused_ ? static_cast<int32_t>(pausedAtSeconds_ * SongBytesPerSecond)
                                       : static_cast<int32_t>(Player->GetPosition());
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
  if (settings_.Dev)
    for (WsKey key : events.Keys) DevKeyDown(key);
}

// ---- development mode ---------------------------------------------------------------

double TfrmMain::CurrentSeconds() const { return Device->Timing->DemoTime() / 100.0; }

void TfrmMain::Notice(const std::string& message) const {
  if (settings_.Notice) settings_.Notice(message);
}

// At the loop's end: jump back to its start, or end an offline run after its last pass
// (returns false: no frame is drawn then).
bool TfrmMain::WrapLoop() {
  if (Device->Timing->DemoTime() < *settings_.LoopTo * 100.0) return true;
  if (settings_.OfflineFps && ++loopPasses_ >= settings_.Passes) {
    SetQuitRequested(true);
    return false;
  }
  JumpTo(*settings_.LoopFrom);
  return true;
}

void TfrmMain::JumpTo(double seconds) {
  seconds = std::clamp(seconds, 0.0, std::max(0.0, settings_.EndSeconds - 1.0 / ReplayFps()));
  const TReplayFrame frame = ReplayDemoUpTo(*Device, MainContext, Parts, seconds, ReplayFps());
  Device->SetContext(MainContext);
  T3dTiming& clock = *Device->Timing;
  clock.SeekFrame(seconds, frame.LastFrameSeconds);
  if (offlineCounter_) {
    frameOriginSeconds_ = seconds;
    framesPresented_ = 0;
  } else if (!paused_) {
    // The music seeks there, and the clock follows it as at the start.
    Player->PlayFrom(seconds);
    SetClockFromSongPosition();
  }
  if (paused_) pausedAtSeconds_ = seconds;
}

void TfrmMain::TogglePause() {
  if (!paused_) {
    paused_ = true;
    pausedAtSeconds_ = CurrentSeconds();
    Player->Pause();
    Device->Timing->SeekFrame(pausedAtSeconds_, 0.0);
    return;
  }
  // The paused frames repeated one moment; replaying to it restores what an
  // uninterrupted run has there, and the music plays on from it.
  paused_ = false;
  JumpTo(pausedAtSeconds_);
}

void TfrmMain::DevKeyDown(WsKey key) {
  switch (key) {
    case WsKey::Space: TogglePause(); break;
    case WsKey::Left: JumpTo(CurrentSeconds() - 5.0); break;
    case WsKey::Right: JumpTo(CurrentSeconds() + 5.0); break;
    case WsKey::PageDown: JumpTo(CurrentSeconds() - 30.0); break;
    case WsKey::PageUp: JumpTo(CurrentSeconds() + 30.0); break;
    case WsKey::Home: JumpTo(settings_.StartSeconds); break;
    case WsKey::F1: overlayVisible_ = !overlayVisible_; break;
    case WsKey::F12: screenshotWanted_ = true; break;
  }
}

std::vector<std::string> TfrmMain::OverlayLines() const {
  const T3dTiming& clock = *Device->Timing;
  const double t = clock.DemoTime();
  const double song = paused_ ? pausedAtSeconds_ : double(Player->GetPosition()) / SongBytesPerSecond;
  char line[160];
  std::vector<std::string> lines;
  std::snprintf(line, sizeof line, "TIME %.2f S  SONG %.2f S  FPS %.1f%s", t / 100.0, song,
                double(clock.FramesPerSecond()), paused_ ? "  PAUSED" : "");
  lines.emplace_back(line);
  if (settings_.LoopFrom) {
    std::snprintf(line, sizeof line, "LOOP %.2f - %.2f S", *settings_.LoopFrom, *settings_.LoopTo);
    lines.emplace_back(line);
  }
  for (const TScheduleEntry& entry : Schedule) {
    const TDemoPart* part = Parts[size_t(entry.Slot)];
    if (!part || !part->IsActive(t)) continue;
    std::snprintf(line, sizeof line, "%2d %-14s %7.2f S", entry.Slot, entry.ClassName, (t - part->TimeOrigin) / 100.0);
    lines.emplace_back(line);
  }
  return lines;
}

// What development mode adds to a finished frame: the overlay, then the screenshot.
void TfrmMain::DrawDevLayer() {
  if (overlayVisible_) DrawDevOverlay(MainContext->GetWidth(), MainContext->GetHeight(), OverlayLines(), frameMs_);
  if (!screenshotWanted_) return;
  screenshotWanted_ = false;
  std::string path, error;
  if (WriteScreenshot(settings_.ShotsDir, CurrentSeconds(), MainContext->GetWidth(), MainContext->GetHeight(), path,
                      error))
    Notice("screenshot " + path);
  else
    Notice("no screenshot: " + error);
}

namespace {

// Whether the asset at `path` loads as the parts would load it; if not, why.
bool AssetLoads(const std::string& path, std::string& why) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension == ".y3d") {
    try {
      TgrLoader loader;
      loader.RegisterStandardChunks();
      loader.LoadFromFile(path);
      return true;
    } catch (const std::exception& e) {
      why = e.what();
      return false;
    }
  }
  TgrTexMap2d picture;
  picture.LoadFromFile(path);
  if (!picture.Pixels.empty()) return true;
  why = picture.LastLoadError.empty() ? path + ": the image has no pixels" : picture.LastLoadError;
  return false;
}

bool IsPartAsset(const std::string& name) {
  const std::string extension = std::filesystem::path(name).extension().string();
  for (const char* known : {".y3d", ".jpg", ".png", ".tga"})
    if (extension == known) return true;
  return false;
}

}  // namespace

void TfrmMain::ReloadAssets(const std::vector<std::string>& files) {
  bool rebuild = false;
  for (const std::string& name : files) {
    const std::string path = setup_.AssetPath(name);
    if (name == SoundtrackFileName) {
      Notice(path + " changed: the soundtrack is reopened");
      ReopenSoundtrack();
      continue;
    }
    if (!IsPartAsset(name) || !std::filesystem::exists(path)) continue;
    std::string why;
    if (!AssetLoads(path, why)) {
      Notice(path + " changed but does not load, the previous one stays: " + why);
      continue;
    }
    Notice(path + " changed: reloaded");
    rebuild = true;
  }
  if (rebuild) RebuildParts();
}

void TfrmMain::ReopenSoundtrack() {
  const double now = paused_ ? pausedAtSeconds_ : CurrentSeconds();
  Player->Stop();
  Player = makeSoundtrack_(*Device->Timing);
  Player->Init(setup_);
  Player->Start();
  if (paused_)
    Player->Pause();
  else
    Player->PlayFrom(now);
}

// Every part made again from the data folder, then brought to the current moment.
void TfrmMain::RebuildParts() {
  const double now = paused_ ? pausedAtSeconds_ : CurrentSeconds();
  Device->SetContext(MainContext);
  TPartSlots fresh;
  try {
    fresh = CreateScheduledParts(registry_, setup_);
  } catch (const std::exception& e) {
    Notice(std::string("the parts could not be rebuilt, the previous ones stay: ") + e.what());
    return;
  }
  LinkScheduledParts(registry_, fresh);
  ownedParts_ = std::move(fresh);
  Parts = ownedParts_.Pointers();
  JumpTo(now);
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
