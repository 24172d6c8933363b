// frame_loop.h: the program's frame loop around the form (app/main_window.h): one frame
// after another until the demo ends, the viewer quits or a signal interrupts the run,
// and what a run adds around the frames: offline output (PNG frames, the video, the
// progress line), the benchmark's figures, reloading watched assets, and the answer to
// Ctrl+C and SIGTERM. The entry (app/runner.h) makes one from the command line:
//
//   TFrameLoop loop(options, out, err);
//   loop.CatchInterrupts();                         // from here on a signal ends the run in order
//   if (!loop.PrepareOutputs(error)) fail(error);   // before the window and the start-up
//   form.InitDemo(error) ...;
//   if (loop.Interrupted()) return loop.ReportStartUpInterrupt();
//   if (!loop.Attach(form, *window, error)) fail(error);  // the video opened, the watch started
//   loop.FollowSync(sync);                          // a demo file's tracks (demo/sync_session.h)
//   window->Show(); loop.Run();
//   form.FinishDemo(); window.reset();
//   return loop.Finish();                           // the exit code; messages and figures printed
//
// Messages go to `err`, the benchmark's JSON line to `out`. Main thread only.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/frame_rate.h"

class TfrmMain;
class TSyncSession;
class WsWindow;

// The number of frames an offline run from `startSeconds` draws at `rate` before the
// end rule stops it: frame k is drawn at start + (k − 1)·Den/Num, and the first frame
// whose demo time exceeds `endCentiseconds` is the last. Computed, not counted: an end a
// day or a year away costs what an end a second away costs. A count beyond
// MaxRunFrames is given as MaxRunFrames (no run draws so many).
int64_t OfflineFrameCount(double startSeconds, TFrameRate rate, double endCentiseconds);
inline constexpr int64_t MaxRunFrames = 1'000'000'000'000;  // 31 years at 1000 frames per second

// What decides the frames of an offline run.
struct TOfflineRun {
  double StartSeconds = 0;
  double EndSeconds = 0;  // the demo's end, or --to before it
  TFrameRate Rate;
  std::optional<double> LoopFrom;  // a loop's passes draw ceil((LoopTo − LoopFrom)·rate) frames each
  std::optional<double> LoopTo;
  int Passes = 1;
  int64_t FirstFrame = 0;              // the frames before it are replayed, not drawn
  std::optional<int64_t> FrameCount;   // the run ends after drawing this many
};
// The frames such a run draws, exactly as many as its frame loop draws.
int64_t OfflineRunFrames(const TOfflineRun& run);

// The soundtrack `fileName` of the data folder from `startSeconds`, exactly `frames`
// frames at `rate` long, as 16-bit stereo at 44.1 kHz: what a video of those frames
// carries. A soundtrack that cannot be read becomes silence (said on `err`), as the live
// demo then plays none; a demo without one ("") is silent.
std::vector<int16_t> CaptureAudio(const std::string& dataFolder, const std::string& fileName, double startSeconds,
                                  int64_t frames, TFrameRate rate, std::ostream& err);

class TFrameLoop {
 public:
  TFrameLoop(const TCommandLine& options, std::ostream& out, std::ostream& err);
  ~TFrameLoop();  // gives the signals back; an unfinished video is discarded
  TFrameLoop(const TFrameLoop&) = delete;
  TFrameLoop& operator=(const TFrameLoop&) = delete;

  // Makes the frames folder and checks the video's target, so a run that could not
  // save its work fails before the long start-up. False with the reason.
  bool PrepareOutputs(std::string& error);
  // From here on Ctrl+C and SIGTERM end the run after the current frame (a second one
  // ends the program at once), also during the start-up.
  void CatchInterrupts();
  bool Interrupted() const;
  // For a signal during the start-up: says so and returns the exit code (128 + signal).
  int ReportStartUpInterrupt();
  // Connects to the started form and its window: opens the video (with the soundtrack
  // of the stretch it will hold), starts watching the data folder, sets up the
  // progress line and the benchmark. False with the reason when the video cannot start.
  bool Attach(TfrmMain& form, WsWindow& window, std::string& error);
  // After Attach: the session is polled after every frame, and the overlay lists its
  // tracks; a live session with an editor connected holds the demo's end (the run goes on).
  void FollowSync(TSyncSession& sync);
  // Draws frames until the form quits; afterwards, measures the benchmark's floor.
  void Run();
  // After the form has finished and the window is gone: saves the video, prints what
  // the run has to say and returns the exit code.
  int Finish();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
