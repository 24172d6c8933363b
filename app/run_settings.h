// run_settings.h: how one run differs from the plain demo (TRunSettings): the window,
// the data folder, the demo that plays and where, offline frame rates and ranges, the
// hooks the form asks (interrupts, warnings, notices) and development mode's options.
// The runner fills it from the command line (app/runner.h); the form and development
// mode read it. Plain data; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/frame_rate.h"
#include "demo/demo_description.h"
#include "parts/demo_frame.h"

// How this run differs from the plain demo.
struct TRunSettings {
  bool Windowed = false;          // a normal window of WindowWidth × WindowHeight
  int32_t WindowWidth = 640;      // asked of the main context (a full-screen one covers the desktop)
  int32_t WindowHeight = 480;
  std::string DataFolder;         // where the assets are; "" = the current directory
  std::string FallbackFolder;     // looked in for an asset DataFolder lacks ("" none): --data with --demo
  double StartSeconds = 0.0;      // song time the clock starts at
  TDemoDescription Demo = BuiltInDemo();  // what plays: the demo's own timeline, or a demo file's
  std::string DemoFile;                   // the file Demo was read from ("": the demo's own)
  std::optional<double> ToSeconds;        // --to: the run ends there even if the demo goes on
  double EndSeconds = DemoEndTime / 100.0;  // the first frame whose time exceeds it is the last
  std::optional<TFrameRate> OfflineFps;  // set: the clock steps exactly 1/rate s per presented frame
  // Offline, a range of the run's frames (counted from 0 at StartSeconds): the frames
  // before FirstFrame are replayed, not drawn (see ReplayRunFrames), and the run ends
  // after drawing FrameCount frames. Another machine can then draw the frames around them.
  int64_t FirstFrame = 0;
  std::optional<int64_t> FrameCount;
  // Asked at every step of the start-up (after loading, between the rehearsal's frames,
  // between the frames of a replay) and before every frame: true stops the start-up
  // where it is and ends the run before the next frame is drawn.
  std::function<bool()> Interrupted;
  bool Rehearse = true;           // draw the unseen start-up frames (see above)
  // Only the moments near the first frame before it, the later ones between the run's
  // frames (TStagedRehearsal, app/pixel_rehearsal.h); false: all before the first frame.
  // The program sets it for the default renderer unless DUSKWAVE_REHEARSE_AT_START=1:
  // through the GLES2 renderer a step's picture put back in a warp is not what the warp
  // next shows (the frames after the strand comes in differ), so it rehearses at the start.
  bool RehearseLater = false;
  double PictureAspect = 0;       // width / height of a centred picture with black bars; 0: fill the window
  std::function<void(const std::string&)> Warning;  // damaged assets are reported here (see TDemoSetup)
  // Where parameters bound to tracks read them (demo/sync_session.h fills them); unset:
  // such parameters keep their own values.
  std::shared_ptr<TSyncTracks> Tracks;

  // Development mode.
  bool Dev = false;                 // development mode's keys act (app/dev/dev_mode.h)
  bool Overlay = false;             // the overlay is shown from the start
  std::string ShotsDir;             // where screenshots go ("" = the current directory)
  std::optional<double> LoopFrom;   // seconds: play LoopFrom … LoopTo, then jump back
  std::optional<double> LoopTo;
  int Passes = 1;                   // offline: the run ends after this many passes of the loop
  bool Watch = false;               // assets are reloaded: the parts open them through a keeper of the last good versions
  // Set (with Watch): DemoFile did not read at the start, for this reason; Demo is
  // DemoWhileWaiting and the run waits for the file to read (app/dev/dev_mode.h).
  std::string DemoFileError;
  std::function<void(const std::string&)> Notice;  // screenshots taken, files reloaded
};
