// The main window's logic: start-up of the device and of every part (InitDemo), one
// frame of the timeline (DrawFrame), shutdown (FinishDemo), and the two events that
// end the demo (Escape, close request). The program's frame loop (app/frame_loop.h)
// drives it:
//
//   TfrmMain form(window, registry, settings, makeSoundtrack);
//   form.InitDemo();                 // window still hidden; throws on an asset error
//                                    // (returns early, the start-up cut short, on an interrupt)
//   window->Show(); ...
//   while (!form.QuitRequested) { form.DrawFrame(); form.ProcessMessages(); }
//   form.FinishDemo();
//
// Each frame: the timeline's frame at the demo time (parts/demo_frame.h: every active
// part's Before, the main context set up, every active part's Draw), then Present, which
// advances the clock, then the status line. Main thread only.
//
// Rehearsal: a software GL driver builds the code for a combination of drawing states
// the first time it meets it in a context, which costs the frame where a part comes in
// or leaves up to tens of milliseconds even with the driver's disk cache. So InitDemo
// draws one unseen frame at each of those moments of the run (never presented, the
// clock not advanced), then rewinds the parts (TDemoPart::Rewind) and restores every
// context's GL state; the run then draws exactly what it would have drawn without.
// Only the moments near the first frame are drawn then; the later ones are drawn in
// steps between the run's frames, each leaving no trace (TStagedRehearsal,
// app/pixel_rehearsal.h), so the first frame waits only for the driver's code it needs.
//
// A start point later than 0 replays the timeline up to that moment (JumpTo,
// parts/demo_replay.h), so the frame there is the one an uninterrupted run draws.
// Offline, a first frame later than the run's own replays the run's frames before it,
// painting every one, so that frame and every one after it are exactly what the run
// from the start point draws (a range of a capture shared between machines).
// Development mode (app/dev/dev_mode.h) is called at fixed points of every frame and
// adds pause, jumps, a loop, the overlay, screenshots and reloading; without its
// settings it changes nothing, and Escape and close are the only keys that act. Under
// --dev or --watch the form keeps checkpoints of the run before each frame it draws, and
// its jumps replay from them (app/dev/dev_checkpoints.h); what it draws is the same. While
// development mode waits for a demo file that reads, frames are drawn and presented but
// are not frames of the run: OnFrameDrawn is not called and FramesDrawn does not count them.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/dev/dev_host.h"
#include "app/run_settings.h"
#include "app/dev/overlay_strip.h"
#include "app/song_position_text.h"
#include "app/soundtrack.h"
#include "demo/demo_description.h"
#include "parts/demo_frame.h"
#include "parts/demo_replay.h"
#include "parts/schedule.h"

class WsWindow;
enum class WsKey;
class T3dOpenGLDevice;
class ManualCounter;
class TDevMode;
class TDevCheckpoints;
class TStagedRehearsal;

// Makes the run's soundtrack, the file `fileName` of the data folder ("": none, a silent
// clock), once the clock it may follow exists.
using TSoundtrackFactory =
    std::function<std::unique_ptr<TSoundtrack>(const T3dTiming& clock, const std::string& fileName)>;

class TfrmMain final : public TDevHost {
 public:
  // Key code of Escape.
  static constexpr uint16_t VK_ESCAPE = 27;

  TfrmMain(WsWindow* window, const TPartRegistry& registry, TRunSettings settings,
           TSoundtrackFactory makeSoundtrack);
  ~TfrmMain();
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  bool QuitRequested = false;
  std::unique_ptr<T3dOpenGLDevice> Device;
  T3dContext* MainContext = nullptr;
  std::vector<TDemoPart*> Parts;  // slot order; empty slots are null (see TDemoParts)
  std::unique_ptr<TSoundtrack> Player;
  // A module soundtrack's ORDER:ROW for the caption and the overlay ("" for other music).
  TSongPositionText SongPosition;
  // The soundtrack's strip in the overlay (read the first time it is drawn).
  TOverlayStrip Strip;

  // Builds device, main context, player and parts, starts the music and sets the clock.
  // Returns false with a message when the device or its main context cannot be made
  // (no OpenGL, no pixel format). An error from a part's Init propagates as an exception.
  bool InitDemo(std::string& error);
  // One frame; see the header comment. Sets QuitRequested when the frame starts past EndTime.
  void DrawFrame();
  // Stops the music, frees the player, the parts and the device.
  void FinishDemo();

  void SetQuitRequested(bool value) override { QuitRequested = value; }
  void FormKeyDown(uint16_t key);
  void FormCloseQuery();
  // Drains the window's pending events into FormKeyDown / FormCloseQuery, and with
  // --dev the other keys into development mode.
  void ProcessMessages();

  // The demo times InitDemo rehearses, ascending: the run's first frame and just after
  // every part's start and end that the run reaches (from `first` up to `last`).
  static std::vector<double> RehearsalTimes(std::span<TDemoPart* const> parts, double first, double last);

  // Called in every frame after the parts have drawn and before Present, with the
  // main context's picture complete in its back buffer (offline output reads it here).
  std::function<void()> OnFrameDrawn;
  // Runs each part's Before and Draw in the frames of the run (--bench-parts times them
  // there); empty: the calls are simply made. The rehearsal and replays do not use it.
  TPartCallHook PartCallHook;
  // Frames drawn and presented since InitDemo, and the demo time the last one showed.
  int64_t FramesDrawn() const { return framesDrawn_; }
  double LastFrameTime() const { return lastFrameTime_; }
  // The class name of each slot's part, "" for an empty slot (after InitDemo).
  std::vector<std::string> ClassNames() const { return ownedParts_.Kinds(); }
  // The parts with what each was made from, by slot.
  const TDemoParts& DemoParts() const override { return ownedParts_; }
  const TPartRegistry& Registry() const override { return registry_; }

  // ---- operations for development mode ----
  // The frame rate a jump replays the timeline at: the offline rate, or LiveReplayFps.
  double ReplayFps() const { return settings_.OfflineFps ? settings_.OfflineFps->PerSecond() : LiveReplayFps; }
  // The demo at `seconds` (clamped to the run), as an uninterrupted run shows it; the
  // music plays on from there when `playMusic` (else it stays as it is). Returns the
  // moment it went to.
  double JumpTo(double seconds, bool playMusic = true) override;
  // Real time: the music plays from `seconds` and the clock follows it, as at the start.
  // Offline nothing plays and the clock stays.
  void PlayMusicFrom(double seconds) override;
  // Makes every part again (the data folder's files read anew) in place of the current
  // ones; they start as InitDemo's do, so a JumpTo must follow. False with the reason
  // when a part cannot be made: the current parts stay.
  bool RecreateParts(std::string& error) override;
  // Plays `demo` from now on in place of the current one (a demo file read again): its
  // parts are made, its end and soundtrack taken; a JumpTo must follow. False with the
  // reason when a part cannot be made: the current demo stays.
  bool ReplaceDemo(TDemoDescription demo, std::string& error) override;
  bool RetimeDemo(const TDemoDescription& demo) override;
  // A new soundtrack in place of the current one: playing from `seconds`, or paused.
  void ReopenSoundtrack(double seconds, bool playing) override;
  // The record the parts were made with (data folder, warnings).
  const TDemoSetup& Setup() const { return setup_; }
  // What development mode reaches through its host (the fields above, once InitDemo made them).
  T3dDevice& RunDevice() override;
  T3dContext& RunContext() override { return *MainContext; }
  TSoundtrack& RunSoundtrack() override { return *Player; }
  TSongPositionText& RunSongPosition() override { return SongPosition; }
  TOverlayStrip& RunStrip() override { return Strip; }
  // Development mode (exists from construction on).
  TDevMode& Dev() { return *dev_; }
  const TDevMode& Dev() const { return *dev_; }
  // The checkpoints of the run under --dev (app/dev/dev_checkpoints.h); null otherwise.
  const TDevCheckpoints* Checkpoints() const { return checkpoints_.get(); }
  TDevCheckpoints* Checkpoints() { return checkpoints_.get(); }

  // The status line set as the caption after the last frame.
  const std::string& StatusLine() const { return statusLine_; }
  const TRunSettings& Settings() const override { return settings_; }

 private:
  TDemoParts CreateParts(const TPartReuse& reuse = {});
  bool MakePartsAgain(std::string& error, const TPartReuse& reuse = {});
  void PresentFrame(bool timeMoves);
  void FillCheckpoints(bool held, std::chrono::steady_clock::time_point started);
  void NextOfflineFrame();
  void ReplayRunFrames(int64_t count);
  void UpdateCaption();
  void SetClockFromSongPosition(double seconds);
  void RehearseFrames();
  bool InterruptRequested() const { return settings_.Interrupted && settings_.Interrupted(); }

  WsWindow* window_;
  const TPartRegistry& registry_;
  TRunSettings settings_;
  TSoundtrackFactory makeSoundtrack_;
  std::unique_ptr<ManualCounter> offlineCounter_;
  TDemoParts ownedParts_;
  int64_t framesPresented_ = 0;   // offline: frames since frameOriginSeconds_
  int64_t framesDrawn_ = 0;
  double lastFrameTime_ = 0;
  std::string statusLine_;
  TDemoSetup setup_;
  double frameOriginSeconds_ = 0;  // offline: frame k after it shows this + k / fps
  std::unique_ptr<TDevMode> dev_;
  std::unique_ptr<TDevCheckpoints> checkpoints_;  // --dev: what a jump replays from
  std::unique_ptr<TStagedRehearsal> laterRehearsal_;  // the moments rehearsed between frames
};
