#include "app/main_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/dev/dev_checkpoints.h"
#include "app/dev/dev_mode.h"
#include "app/offline/range_replay.h"
#include "app/pixel_rehearsal.h"
#include "app/startup_clock.h"
#include "app/status_line.h"
#include "demo/demo_file_patch.h"
#include "device/opengl_context.h"
#include "device/opengl_device.h"
#include "formats/loader.h"
#include "parts/demo_replay.h"
#include "platform/counter.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"
#include "scene/debug.h"

TfrmMain::TfrmMain(WsWindow* window, const TPartRegistry& registry, TRunSettings settings,
                   TSoundtrackFactory makeSoundtrack)
    : window_(window),
      registry_(registry),
      settings_(settings),
      makeSoundtrack_(std::move(makeSoundtrack)),
      dev_(std::make_unique<TDevMode>(*this)) {}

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
  setup.FallbackFolder = settings_.FallbackFolder;
  setup.Soundtrack = settings_.Demo.Soundtrack;
  setup.Warning = settings_.Warning;
  dev_->PrepareSetup(setup);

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

  Player = makeSoundtrack_(*Device->Timing, settings_.Demo.Soundtrack);
  Player->Init(setup);
  SongPosition.Open(settings_.Demo.Soundtrack.empty() ? "" : setup.AssetPath(settings_.Demo.Soundtrack));
  Strip.Open(settings_.Demo.Soundtrack.empty() ? "" : setup.AssetPath(settings_.Demo.Soundtrack), settings_.Demo.Bpm,
             settings_.Demo.RowsPerBeat);

  try {
    ownedParts_ = CreateParts();
  } catch (const ELoadError& e) {
    // A missing scene file most often means the demo was started from another folder.
    if (!e.OpenFailed()) throw;
    error = std::string(e.what()) + "; --data DIR picks the folder that holds the demo's files";
    return false;
  }
  Parts = ownedParts_.Parts;
  StartupMark(TStartupStep::Assets);
  // An interrupt leaves the start-up here, at the step it came in: the runner reports it
  // and FinishDemo frees what was made.
  if (InterruptRequested()) return true;
  if (settings_.Rehearse) RehearseFrames(), StartupMark(TStartupStep::Rehearsal);
  // A later start point shows what an uninterrupted run shows there.
  const bool replay = settings_.StartSeconds > 0;
  TReplayFrame first;
  if (replay && !InterruptRequested())
    first = ReplayDemoUpTo(*Device, MainContext, Parts, settings_.StartSeconds, ReplayFps(), ownedParts_.Background,
                           settings_.Interrupted);
  if (InterruptRequested()) return true;

  Player->Start();
  Device->Timing->Reset();
  SetClockFromSongPosition(settings_.StartSeconds);
  if (replay) Device->Timing->SeekFrame(Device->Timing->Total, first.LastFrameSeconds);
  frameOriginSeconds_ = settings_.StartSeconds;
  if (offlineCounter_ && settings_.FirstFrame > 0) ReplayRunFrames(settings_.FirstFrame);
  // Development mode and a watched run keep checkpoints for their jumps and edits.
  if (settings_.Dev || settings_.Watch)
    checkpoints_ = std::make_unique<TDevCheckpoints>(
        settings_.Tracks.get(), SyncRowsPerSecond(settings_.Demo.Bpm, settings_.Demo.RowsPerBeat));
  dev_->Start();
  return true;
}

// The one place the parts are made: every part of the demo played, initialised with the
// run's setup, then linked to each other.
TDemoParts TfrmMain::CreateParts(const TPartReuse& reuse) {
  return CreateDemoParts(registry_, settings_.Demo, setup_, settings_.Tracks.get(), reuse);
}

std::vector<double> TfrmMain::RehearsalTimes(std::span<TDemoPart* const> parts, double first, double last) {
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
  double first = settings_.StartSeconds * 100.0;
  double last = std::min(settings_.EndSeconds * 100.0, settings_.Demo.EndTime);
  // A range of the run rehearses its own stretch.
  if (settings_.OfflineFps) {
    first = (settings_.StartSeconds + settings_.OfflineFps->SecondsAt(settings_.FirstFrame)) * 100.0;
    if (settings_.FrameCount)
      last = std::min(last, (settings_.StartSeconds +
                             settings_.OfflineFps->SecondsAt(settings_.FirstFrame + *settings_.FrameCount - 1)) *
                                100.0);
  }
  // The moments near the first frame now, the later ones between the run's frames.
  std::vector<double> now = RehearsalTimes(Parts, first, last);
  const auto near = std::upper_bound(now.begin(), now.end(), first + TStagedRehearsal::Lead);
  std::vector<double> later;
  if (settings_.RehearseLater) {
    later.assign(near, now.end());
    now.erase(near, now.end());
  }
  if (!later.empty()) laterRehearsal_ = std::make_unique<TStagedRehearsal>(Parts, later);
  const std::optional<TStagedRehearsal::TAlone> alone = TStagedRehearsal::DrawnAloneBeforeTheRun(Parts, later);
  Device->SaveStates();
  {
    TPixelRehearsal pixels;  // the driver's code is built whatever a draw covers
    for (double t : now) {
      if (InterruptRequested()) break;  // a frame at a large size takes up to a tenth of a second
      Device->Timing->Seek(t / 100.0);
      DrawDemoFrame(*Device, MainContext, Parts, t, {}, ownedParts_.Background);
    }
    if (alone && !InterruptRequested()) {
      std::vector<TDemoPart*> only(Parts.size(), nullptr);
      only[alone->Slot] = Parts[alone->Slot];
      Device->Timing->Seek(alone->Time / 100.0);
      DrawDemoFrame(*Device, MainContext, only, alone->Time, {}, ownedParts_.Background);
    }
    gl->Finish();  // the driver's work done here, not in the first frame
  }
  for (TDemoPart* part : Parts)
    if (part) part->Rewind();
  Device->SetContext(MainContext);
  Device->RestoreStates();
}

// The clock is put where the music was asked to play from, then where the music is:
// a silent soundtrack's position follows the clock, so it stays at that moment.
void TfrmMain::SetClockFromSongPosition(double seconds) {
  Device->Timing->Seek(seconds);
  // Offline, the clock stands exactly there; nothing is playing.
  if (offlineCounter_) return;
  // The position is an unsigned byte count whatever the player reports.
  uint32_t position = Player->GetPosition();
  Device->Timing->Seek(static_cast<double>(position) / SongBytesPerSecond);
}

void TfrmMain::DrawFrame() {
  Checkpoint("DrawFrame Start");
  const auto started = std::chrono::steady_clock::now();
  if (!dev_->BeginFrame()) return;
  // A signal during a jump's replay (a loop's return at a high offline rate) cut it short:
  // the frame it would show is not the run's, so none is drawn and the run ends.
  if (InterruptRequested()) {
    SetQuitRequested(true);
    return;
  }
  // The demo time changes only inside Present, so it holds for the whole frame.
  const double t = Device->Timing->DemoTime();
  // Waiting for a demo file that reads, the frame only shows why; it is none of the run's.
  const bool waiting = dev_->Waiting();
  if (t > settings_.EndSeconds * 100.0) SetQuitRequested(true);  // this frame is still drawn
  if (!waiting && settings_.FrameCount && framesDrawn_ + 1 >= *settings_.FrameCount) SetQuitRequested(true);  // so is this one

  // A paused run shows its held frame again; no part is called, so nothing moves.
  const bool held = dev_->HoldsFrame();
  if (checkpoints_ && !held && !waiting) checkpoints_->BeforeFrame(Parts, *Device->Timing);
  if (held)
    dev_->DrawHeldFrame();
  else
    DrawDemoFrame(*Device, MainContext, Parts, t, PartCallHook, ownedParts_.Background);
  dev_->DrawOverFrame();
  if (OnFrameDrawn && !waiting) OnFrameDrawn();
  dev_->DrawBanner();  // after the outputs took the frame: never in them
  PresentFrame(!held);
  if (checkpoints_ && settings_.Dev && !waiting) FillCheckpoints(held, started);
  if (!waiting) {
    ++framesDrawn_;
    lastFrameTime_ = t;
  }
  // The rehearsal's later moments, after the frame is shown (app/pixel_rehearsal.h), from
  // the second frame on: a warp's texture made again by the start-up's Rewind and given a
  // step's picture back before the warp drew with it again in the run is not what the warp
  // next shows (steps after the run's first frame, at 0 where no part plays, left a trail
  // in the first warp's picture), and by the second frame the parts playing have drawn.
  if (laterRehearsal_ && !waiting && framesDrawn_ >= 2) {
    laterRehearsal_->AfterFrame(*Device, MainContext, Parts, t, ownedParts_.Background);
    if (laterRehearsal_->Done()) laterRehearsal_.reset(), StartupStepsDone(t / 100.0);
  }
  Checkpoint("Swap");
  UpdateCaption();
}

// Development mode's idle time after a frame fills checkpoints ahead (app/dev/dev_checkpoints.h);
// an edit's exact picture, once it can be reached, replaces its quick one.
void TfrmMain::FillCheckpoints(bool held, std::chrono::steady_clock::time_point started) {
  const double frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double shown = dev_->ShownSeconds();
  if (checkpoints_->AfterFrame(*Device, MainContext, Parts, shown, settings_.EndSeconds, ReplayFps(),
                               ownedParts_.Background, held, frameSeconds))
    dev_->JumpTo(shown);
}

// `timeMoves`: the frame was the demo's (not a held copy), so an offline clock steps on.
void TfrmMain::PresentFrame(bool timeMoves) {
  T3dTiming& clock = *Device->Timing;
  const int32_t ticksBefore = clock.FrameCount;
  const bool steps = offlineCounter_ && timeMoves;
  if (steps) offlineCounter_->Advance(settings_.OfflineFps->Den);
  Device->Present();
  if (steps && clock.FrameCount != ticksBefore) NextOfflineFrame();
  dev_->FramePresented();
}

// Frame k+1 is drawn at exactly start + k·Den/Num: computed, not summed from 32-bit
// frame times, so no rounding builds up over a long run.
void TfrmMain::NextOfflineFrame() {
  ++framesPresented_;
  Device->Timing->Seek(frameOriginSeconds_ + settings_.OfflineFps->SecondsAt(framesPresented_));
}

// The run's first `count` frames as DrawFrame and PresentFrame go through them, without
// drawing into the main context: every active part's Before paints (a warp's picture
// holds exactly the trails of the run, which a shorter replay only comes close to), the
// parts advance as their Draw would, and the clock steps as Present steps it, frame-rate
// ring included. The main context is set up once, after the first frame's Befores, as
// the run's first frame leaves it: the warps read its projection and camera.
// A part closed for good before the range and linked by none only advances there
// (app/offline/range_replay.h): what it would paint is never seen again.
void TfrmMain::ReplayRunFrames(int64_t count) {
  T3dTiming& clock = *Device->Timing;
  const auto timeAt = [this](int64_t k) { return (frameOriginSeconds_ + settings_.OfflineFps->SecondsAt(k)) * 100; };
  const TRangeReplay plan =
      PlanRangeReplay(Parts, LinkedParts(registry_, ownedParts_), count, timeAt, timeAt(count));
  for (int64_t k = 0; k < count && !InterruptRequested(); ++k) {
    const double t = clock.DemoTime();
    ReplayRangeFrame(*Device, MainContext, Parts, plan, t, ownedParts_.Background);
    if (k == 0) {
      SetUpMainContext(*Device, MainContext, t, ownedParts_.Background);
      Device->EndFrame();
    }
    offlineCounter_->Advance(settings_.OfflineFps->Den);
    clock.Tick();
    NextOfflineFrame();
    dev_->FramePresented();
  }
  Device->SetContext(MainContext);
}

void TfrmMain::UpdateCaption() {
  const T3dTiming& clock = *Device->Timing;
  // The byte count is shown as a signed 32-bit number, as the caption always showed it.
  const int32_t songPosition = static_cast<int32_t>(dev_->SongPosition());
  statusLine_ = FormatStatusLine(clock.DemoTime(), songPosition, clock.FramesPerSecond());
  // A module's song position as its tracker shows it: ", row 4:00".
  const std::string row = SongPosition.At(double(uint32_t(songPosition)) / SongBytesPerSecond);
  if (!row.empty()) statusLine_ += ", row " + row;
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
  if (settings_.Dev && !events.Keys.empty()) dev_->KeysDown(events.Keys);
}

T3dDevice& TfrmMain::RunDevice() { return *Device; }

double TfrmMain::JumpTo(double seconds, bool playMusic) {
  seconds = std::clamp(seconds, 0.0, std::max(0.0, settings_.EndSeconds - 1.0 / ReplayFps()));
  const TReplayFrame frame =
      checkpoints_ ? checkpoints_->ReplayTo(*Device, MainContext, Parts, seconds, ReplayFps(), ownedParts_.Background,
                                            settings_.Interrupted)
                   : ReplayDemoUpTo(*Device, MainContext, Parts, seconds, ReplayFps(), ownedParts_.Background,
                                    settings_.Interrupted);
  Device->SetContext(MainContext);
  T3dTiming& clock = *Device->Timing;
  clock.SeekFrame(seconds, frame.LastFrameSeconds);
  if (offlineCounter_) {
    frameOriginSeconds_ = seconds;
    framesPresented_ = 0;
  } else if (playMusic) {
    PlayMusicFrom(seconds);
  }
  return seconds;
}

void TfrmMain::PlayMusicFrom(double seconds) {
  if (offlineCounter_) return;
  Player->PlayFrom(seconds);
  SetClockFromSongPosition(seconds);
}

bool TfrmMain::RecreateParts(std::string& error) {
  if (!MakePartsAgain(error)) return false;
  // Which part reads a reloaded file is not known: every checkpoint may be wrong.
  if (checkpoints_) checkpoints_->DropAll();
  return true;
}

bool TfrmMain::MakePartsAgain(std::string& error, const TPartReuse& reuse) {
  Device->SetContext(MainContext);
  TDemoParts fresh;
  try {
    fresh = CreateParts(reuse);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  // Parts used again change hands only now: a failure above left every current part.
  for (std::unique_ptr<TDemoPart>& part : ownedParts_.Owned)
    if (part && std::find(fresh.Parts.begin(), fresh.Parts.end(), part.get()) != fresh.Parts.end())
      fresh.Owned.push_back(std::move(part));
  ownedParts_ = std::move(fresh);
  Parts = ownedParts_.Parts;
  laterRehearsal_.reset();  // its steps were the parts made before
  return true;
}

bool TfrmMain::ReplaceDemo(TDemoDescription demo, std::string& error) {
  std::swap(settings_.Demo, demo);
  const std::vector<TPartDescription> slotsBefore = ownedParts_.Descriptions;
  // The parts the new demo describes as before are used again (app/dev/dev_checkpoints.h).
  if (!MakePartsAgain(error, UnchangedParts(ownedParts_, demo, settings_.Demo, registry_))) {
    std::swap(settings_.Demo, demo);
    return false;
  }
  if (checkpoints_) checkpoints_->DemoRemade(demo, slotsBefore, settings_.Demo, ownedParts_.Descriptions, Parts, registry_);
  settings_.EndSeconds = std::min(settings_.Demo.EndTime / 100.0, settings_.ToSeconds.value_or(INFINITY));
  return true;
}

bool TfrmMain::RetimeDemo(const TDemoDescription& demo) {
  const TDemoDescription& playing = settings_.Demo;
  if (demo.Parts.size() != playing.Parts.size() || demo.EndTime != playing.EndTime) return false;
  for (size_t i = 0; i < demo.Parts.size(); ++i)
    if (demo.Parts[i].Id != playing.Parts[i].Id || demo.Parts[i].Kind != playing.Parts[i].Kind) return false;
  for (const TDemoTextChange& change : DemoTextChanges(playing, demo, Registry()))
    if (change.Key != "start" && change.Key != "end" && change.Key != "origin") return false;
  // Times are given after Init (demo/demo_description.h), so no part depends on them
  // before it plays: the part as it is takes the new ones.
  for (size_t slot = 0; slot < ownedParts_.Descriptions.size(); ++slot) {
    TPartDescription& described = ownedParts_.Descriptions[slot];
    const TPartDescription* retimed = demo.Find(described.Id);
    if (!retimed || !Parts[slot]) continue;
    described.StartTime = Parts[slot]->StartTime = retimed->StartTime;
    described.EndTime = Parts[slot]->EndTime = retimed->EndTime;
    described.TimeOrigin = Parts[slot]->TimeOrigin = retimed->TimeOrigin;
    if (described.EnableAgain) Parts[slot]->Enabled = true;
  }
  settings_.Demo = demo;
  return true;
}

void TfrmMain::ReopenSoundtrack(double seconds, bool playing) {
  Player->Stop();
  Player = makeSoundtrack_(*Device->Timing, settings_.Demo.Soundtrack);
  Player->Init(setup_);
  SongPosition.Open(settings_.Demo.Soundtrack.empty() ? "" : setup_.AssetPath(settings_.Demo.Soundtrack));
  Strip.Open(settings_.Demo.Soundtrack.empty() ? "" : setup_.AssetPath(settings_.Demo.Soundtrack), settings_.Demo.Bpm,
             settings_.Demo.RowsPerBeat);
  Player->Start();
  if (playing)
    Player->PlayFrom(seconds);
  else
    Player->Pause();
}

void TfrmMain::FinishDemo() {
  if (Player) {
    Player->Stop();
    Player.reset();
  }
  // Parts may hold the device's textures and contexts, so they go before the device.
  Parts = {};
  ownedParts_ = TDemoParts{};
  MainContext = nullptr;
  Device.reset();
}
