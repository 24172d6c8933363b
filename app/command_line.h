// The program's command line. With no arguments the demo plays as it always does:
// borderless and desktop-sized, with sound, on the real clock. The options add a
// windowed mode, a data folder, a start point, a picture shape (--aspect 4:3), and
// offline rendering (a stepped clock at a whole or fractional rate, fixed random seed,
// no sound) to PNG frames, to a video, or as a benchmark, and what a capture spread over
// several machines asks of each one (a range of frames, a video without sound, the
// ranges joined, a description of the host).
//
//   TCommandLine options; std::string error;
//   switch (ParseCommandLine(args, options, error)) { ... }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_rate.h"
#include "demo/sync_address.h"

// --sync's value: "PORT", "HOST:PORT" or "[IPV6]:PORT"; false with the reason.
bool ParseSyncAddress(const std::string& text, TSyncAddress& address, std::string& error);

struct TCommandLine {
  bool Windowed = false;         // a normal movable window instead of the desktop-sized one
  bool Headless = false;         // no display: the main surface is off-screen
  std::optional<int> Width;      // --size WxH
  std::optional<int> Height;
  std::string DataDir;           // where the assets are; empty: the current directory
  std::string FallbackDataDir;   // with --demo: --data's folder, looked in after the demo file's own
  double StartSeconds = 0.0;     // song time the soundtrack and the clock start at
  std::optional<double> ToSeconds;  // end early: the first frame past this is the last
  std::optional<TFrameRate> Fps;  // offline clock step 1/Fps s (default 60 when offline)
  std::string FramesDir;         // write every frame as a PNG here
  std::string CaptureFile;       // encode frames and soundtrack into this video
  bool Bench = false;            // time every frame, write nothing, print one JSON line
  bool BenchParts = false;       // --bench-parts: as Bench, and each part's calls fenced and timed
  std::optional<double> Aspect;  // --aspect W:H: the picture's width / height, centred with black bars
  bool Gles2 = false;            // --renderer gles2: draw through our OpenGL ES 2.0 renderer

  // Making demos: keys, a moment on demand, an overlay, screenshots, live reload.
  bool Dev = false;              // Space, arrows, PageUp/PageDown, Home, F1, F12 act
  bool Overlay = false;          // the overlay shown from the start (and drawn into captures)
  bool Editor = false;           // with --dev: the editor in the window shown from the start (never in captures)
  std::string ShotsDir;          // where F12 writes screenshots; empty: the current directory
  bool Watch = false;            // reload assets of the data folder when they change
  std::optional<double> LoopFrom;  // --loop A:B: play A … B and jump back to A
  std::optional<double> LoopTo;
  std::optional<int> Passes;     // offline: end after this many passes of the loop (default 1)

  // Demo files.
  std::string DemoFile;          // --demo FILE: play this demo file instead of the demo's own timeline
  bool ListParts = false;        // --list-parts: print the kinds of part and their parameters, exit
  bool Json = false;             // with --list-parts: as one JSON document
  std::string ExportDemo;        // --export-demo FILE: write the demo played as a demo file, exit
  std::optional<TSyncAddress> Sync;  // --sync [HOST:]PORT: the tracks from a sync editor (demo/sync_session.h)

  // A capture spread over several machines (scripts/capture-farm.sh). Frames are counted
  // from 0, the run's first frame: frame k shows start + k·Den/Num s.
  int64_t FirstFrame = 0;             // --first-frame K: the frames before K are replayed, not drawn
  std::optional<int64_t> FrameCount;  // --frame-count N: the run ends after drawing N frames
  bool VideoOnly = false;             // --video-only: the --capture video has no sound stream
  std::string JoinList;               // --join-video LIST: the --capture video is these videos joined
  bool RunInfo = false;               // --run-info: print the build, the renderer and the run's frames
  bool SoundOnly = false;             // --sound-only: --capture FILE holds the run's sound alone
  std::string JoinSound;              // --join-sound FILE: the join copies FILE's sound in

  // Any option that renders on a stepped clock instead of playing in real time.
  bool Offline() const {
    return Headless || Fps.has_value() || !FramesDir.empty() || !CaptureFile.empty() || Bench || FirstFrame > 0 ||
           FrameCount.has_value() || !JoinList.empty() || RunInfo || SoundOnly;
  }
  TFrameRate FramesPerSecond() const { return Fps.value_or(TFrameRate(60)); }
};

enum TParseResult {
  prRun,      // options are valid: run
  prHelp,     // --help: print the usage, exit 0
  prVersion,  // --version: print the program's version, exit 0
  prError,    // bad arguments: print `error` and the usage, exit 2
  prPastEnd,  // --start or --loop past the demo's end: print `error` alone, one line, exit 2
};

// "" when --start and --loop lie within a demo that ends at `endSeconds`; else one line
// that names the option, its value and the end: "--start 200 is past the demo's end at
// 115 s". Called on a parsed command line (a loop's start is the run's start).
std::string CheckAgainstEnd(const TCommandLine& options, double endSeconds);

// Reads arguments (without the program name).
TParseResult ParseCommandLine(const std::vector<std::string>& args, TCommandLine& options,
                              std::string& error);

// The usage text, naming the program as `program`.
std::string UsageText(const std::string& program);

// The headless surface size when --size is not given.
inline constexpr int DefaultHeadlessWidth = 1280;
inline constexpr int DefaultHeadlessHeight = 720;
// The window size of --windowed when --size is not given.
inline constexpr int DefaultWindowedWidth = 1280;
inline constexpr int DefaultWindowedHeight = 720;
