#include "app/frame_loop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/dev/dev_mode.h"
#include "app/form_sync_player.h"
#include "app/offline/frame_picture.h"
#include "app/offline/frame_readback.h"
#include "app/offline/frame_stats.h"
#include "app/interrupt_handler.h"
#include "app/main_window.h"
#include "app/soundtrack.h"
#include "app/startup_clock.h"
#include "demo/sync_session.h"
#include "app/offline/video_capture.h"
#include "app/offline/frame_writer.h"
#include "device/opengl_device.h"
#include "parts/bare_pass.h"
#include "parts/bare_work.h"
#include "parts/feedback_floor.h"
#include "parts/music_player.h"
#include "platform/audio_decode.h"
#include "platform/file_watch.h"
#include "platform/gl_api.h"
#include "platform/image_encode.h"
#include "platform/terminal.h"
#include "platform/window_system.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ProgramName = "duskwave";
// Frames at the start of --bench that are rendered but not counted: the first frames
// pay for shader variants, texture uploads and caches warming up.
constexpr int BenchWarmupFrames = 10;
// Floor frames --bench draws after the run, for the floor beside the demo's figures.
constexpr int BenchFloorFrames = 300;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string FrameFileName(int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
  return name;
}

// "t   23.45 s  frame 1408/6902  57.3 fps  1:36 left": the demo time of the frame last
// drawn. On a terminal it is rewritten in place at most four times a second; into a log
// or a pipe it is a full line every few seconds, and once more at the end.
class TProgressLine {
 public:
  TProgressLine(std::ostream& err, int64_t totalFrames, bool terminal)
      : err_(err), total_(totalFrames), terminal_(terminal) {}

  // A demo file read again may end elsewhere.
  void SetTotal(int64_t totalFrames) { total_ = totalFrames; }

  void Update(double demoTime, int64_t frames, bool final = false) {
    const Clock::time_point now = Clock::now();
    const auto every = terminal_ ? std::chrono::milliseconds(250) : std::chrono::milliseconds(5000);
    if (!final && now - lastShown_ < every) return;
    lastShown_ = now;
    const double elapsed = Seconds(now - started_);
    const double fps = elapsed > 0 ? static_cast<double>(frames) / elapsed : 0.0;
    const double left = fps > 0 ? static_cast<double>(std::max<int64_t>(total_ - frames, 0)) / fps : 0.0;
    const long leftSeconds = std::lround(left);
    char line[160];
    std::snprintf(line, sizeof line, "t %7.2f s  frame %lld/%lld  %6.1f fps  %ld:%02ld left",
                  demoTime / 100.0, static_cast<long long>(frames), static_cast<long long>(total_), fps,
                  leftSeconds / 60, leftSeconds % 60);
    if (terminal_) {
      err_ << "\r" << line << " ";
      if (final) err_ << "\n";
    } else {
      err_ << line << "\n";
    }
    err_.flush();
  }

 private:
  std::ostream& err_;
  int64_t total_;
  bool terminal_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point lastShown_{};
};

// How a run reads its frames back and hands them to the encoder; the environment
// variables turn each step back to the plain way, for comparisons (README, Capture speed).
struct TReadbackChoice {
  int Depth = TFrameReadback::DefaultDepth;  // DUSKWAVE_READBACK_DEPTH=1: each frame read at once
  bool Bgra = true;                          // DUSKWAVE_CAPTURE_PIXELS=rgb: the encoder takes RGB
  bool Writer = true;                        // DUSKWAVE_CAPTURE_WRITER=0: frames written on the main thread

  static TReadbackChoice FromEnvironment() {
    TReadbackChoice choice;
    if (const char* depth = std::getenv("DUSKWAVE_READBACK_DEPTH"); depth && *depth)
      choice.Depth = std::clamp(std::atoi(depth), 1, 8);
    if (const char* pixels = std::getenv("DUSKWAVE_CAPTURE_PIXELS"); pixels && std::string(pixels) == "rgb")
      choice.Bgra = false;
    if (const char* writer = std::getenv("DUSKWAVE_CAPTURE_WRITER"); writer && std::string(writer) == "0")
      choice.Writer = false;
    return choice;
  }
};

// Everything an offline run writes per frame, and its failures. Frames arrive a few
// frames late (TFrameReadback) and go to the encoder on a thread of their own
// (TFrameWriter); Drain hands on the last ones after the run.
struct TOfflineOutput {
  std::string FramesDir;
  std::unique_ptr<TVideoCapture> Capture;
  std::optional<TProgressLine> Progress;
  std::vector<uint8_t> Rgb;
  int Width = 0, Height = 0;
  int64_t FramesWritten = 0;
  int64_t FirstNumber = 1;  // the file number of the first frame: a range is numbered as its run
  std::string Error;
  TReadbackChoice Choice = TReadbackChoice::FromEnvironment();
  std::optional<TFrameReadback> Readback;
  std::optional<TFrameWriter> Writer;
  std::string WriterError;  // written by the writer's thread, read once it has failed

  bool Wanted() const { return !FramesDir.empty() || Capture; }
  // PNG frames need RGB; a capture alone takes the driver's own order.
  TVideoCapture::TPixels CapturePixels() const {
    return FramesDir.empty() && Choice.Bgra ? TVideoCapture::Bgra : TVideoCapture::Rgb24;
  }

  // The whole window, bars included.
  void TakeFrame(const WsWindow& window) {
    if (!Error.empty()) return;
    int width = 0, height = 0;
    window.GetClientSize(&width, &height);
    if (width != Width || height != Height) {
      Error = "the picture changed size during the run (" + std::to_string(Width) + "x" +
              std::to_string(Height) + " to " + std::to_string(width) + "x" + std::to_string(height) + ")";
      return;
    }
    if (!Readback) Readback.emplace(width, height, ReadbackLayout(), Choice.Depth);
    if (Readback->Push(Rgb)) HandOn();
    else if (!Readback->Error().empty()) Error = Readback->Error();
  }

  // The frames still in flight, after the last one was drawn.
  void Drain() {
    while (Error.empty() && Readback && Readback->Pop(Rgb)) HandOn();
    if (Error.empty() && Readback && !Readback->Error().empty()) Error = Readback->Error();
    StopWriter();
  }

  // Every frame handed to the writer is consumed (or the encoder has failed).
  void StopWriter() {
    if (Writer && !Writer->Finish() && Error.empty()) Error = WriterError;
  }

 private:
  TFrameReadback::TLayout ReadbackLayout() const {
    return CapturePixels() == TVideoCapture::Bgra ? TFrameReadback::Bgra : TFrameReadback::Rgb;
  }

  void HandOn() {
    ++FramesWritten;
    if (!FramesDir.empty()) {
      const std::string path = (fs::path(FramesDir) / FrameFileName(FirstNumber + FramesWritten - 1)).string();
      std::string error;
      if (!ImageWritePng(path, Width, Height, 3, Rgb.data(), error)) Error = error;
    }
    if (!Capture || !Error.empty()) return;
    if (!Choice.Writer) {
      Capture->AddFrame(Rgb, Error);
      return;
    }
    if (!Writer)
      Writer.emplace([this](const std::vector<uint8_t>& frame) { return Capture->AddFrame(frame, WriterError); });
    if (!Writer->Add(Rgb)) Error = WriterError;
  }
};

bool ErrIsTerminal(const std::ostream& err) { return &err == &std::cerr && StandardErrorIsTerminal(); }

// What an interrupted run tells: where it stopped (no demo time: during the start-up)
// and what it leaves behind.
std::string InterruptReport(int signal, std::optional<double> demoTime, int64_t framesDrawn, int64_t expectedFrames,
                            const TCommandLine& options, int64_t framesWritten) {
  std::string report = std::string(ProgramName) + ": interrupted by " +
                       (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal");
  if (demoTime) {
    char at[64];
    std::snprintf(at, sizeof at, " at t %.2f s", *demoTime / 100.0);
    report += at;
  } else {
    report += " during the start-up";
  }
  if (expectedFrames > 0 && demoTime)
    report += " after " + std::to_string(framesDrawn) + " of " + std::to_string(expectedFrames) + " frames";
  if (!options.FramesDir.empty() && framesWritten > 0)
    report += "; the " + std::to_string(framesWritten) + " frames written stay in \"" + options.FramesDir + "\"";
  if (!options.CaptureFile.empty())
    report += "; no video was saved: \"" + options.CaptureFile + "\" is as it was before the run";
  return report + "\n";
}

// A bare pass over the main context's pixels, for --bench-parts (NaN when it cannot be drawn).
double BarePassMs(T3dDevice& device, TBarePass pass) {
  TBarePasses bare(device);
  return bare.Ready() ? bare.MeanMs(pass, BenchFloorFrames) : NAN;
}

// Whether the part in `slot` paints its pixels at t: no active part above it covers the
// picture (the frame's draw pass cuts the others away).
bool PaintedAt(const std::vector<TDemoPart*>& parts, int slot, double t) {
  for (size_t above = parts.size(); above-- > size_t(slot) + 1;)
    if (parts[above] && parts[above]->IsActive(t) && parts[above]->CoversPicture(t)) return false;
  return true;
}

// ,"floor_ms":…,"floor_ratio":…: the floor measured on the run's surface after the run,
// and the demo's mean frame time as a multiple of it (null without an off-screen target).

std::string FloorFields(T3dDevice& device, double demoMeanMs) {
  TFeedbackFloor floor(device);
  const double floorMs = floor.Ready() ? floor.MeanFrameMs(BenchFloorFrames) : NAN;
  const double ratio = floorMs > 0 ? demoMeanMs / floorMs : NAN;
  return ",\"floor_ms\":" + JsonNumber(floorMs) + ",\"floor_ratio\":" + JsonNumber(ratio);
}

}  // namespace

std::vector<int16_t> CaptureAudio(const std::string& dataFolder, const std::string& fileName, double startSeconds,
                                  int64_t frames, TFrameRate rate, std::ostream& err) {
  TAudioPcm pcm;
  std::string error;
  const std::string path = DemoAssetPath(dataFolder, fileName);
  if (fileName.empty()) {
    pcm.Samples.clear();
  } else if (!AudioDecodeFile(path, startSeconds, pcm, error)) {
    err << ProgramName << ": warning: " << error << "; the video's sound track is silent\n";
    pcm.Samples.clear();
  } else if (const std::string cut = SoundtrackEndWarning(path, pcm.MusicSeconds, startSeconds + rate.SecondsAt(frames));
             !cut.empty()) {
    err << ProgramName << ": warning: " << cut << "\n";
  }
  // frames·Den/Num seconds of sound, rounded once for the whole run, so a fractional
  // rate stays in step to the sample however long the video is.
  const int64_t audioFrames = (frames * rate.Den * AudioRate * 2 + rate.Num) / (2 * rate.Num);
  pcm.Samples.resize(static_cast<size_t>(audioFrames) * AudioChannels, 0);
  return std::move(pcm.Samples);
}

namespace {

// Whether the frame `index` frames after the first starts past the end: the test the
// form makes before each frame, on the same numbers.
bool StartsPastEnd(double startSeconds, TFrameRate rate, double endCentiseconds, int64_t index) {
  return (startSeconds + rate.SecondsAt(index)) * 100.0 > endCentiseconds;
}

}  // namespace

int64_t OfflineFrameCount(double startSeconds, TFrameRate rate, double endCentiseconds) {
  // The last frame is the first index past the end, plus one. The estimate from the
  // division lands within a step or two of it; the steps then make the same rounded
  // comparisons the run makes, so the count is the run's to the frame.
  const double estimate = std::ceil((endCentiseconds / 100.0 - startSeconds) * rate.PerSecond());
  if (!(estimate < static_cast<double>(MaxRunFrames))) return MaxRunFrames;  // also a NaN end
  int64_t index = std::max<int64_t>(0, static_cast<int64_t>(estimate));
  while (index > 0 && StartsPastEnd(startSeconds, rate, endCentiseconds, index - 1)) --index;
  while (!StartsPastEnd(startSeconds, rate, endCentiseconds, index)) {
    if (++index >= MaxRunFrames) return MaxRunFrames;
  }
  return index + 1;
}

int64_t OfflineRunFrames(const TOfflineRun& run) {
  int64_t frames = OfflineFrameCount(run.StartSeconds, run.Rate, run.EndSeconds * 100.0);
  if (run.LoopFrom && run.LoopTo)
    frames = run.Passes *
             static_cast<int64_t>(std::ceil((*run.LoopTo - *run.LoopFrom) * run.Rate.PerSecond() - 1e-9));
  frames = std::max<int64_t>(frames - run.FirstFrame, 0);
  if (run.FrameCount) frames = std::min(frames, *run.FrameCount);
  return frames;
}

namespace {

// The frames an offline run draws (0 in real time).
int64_t ExpectedRunFrames(const TRunSettings& settings) {
  if (!settings.OfflineFps) return 0;
  return OfflineRunFrames({.StartSeconds = settings.StartSeconds,
                           .EndSeconds = settings.EndSeconds,
                           .Rate = *settings.OfflineFps,
                           .LoopFrom = settings.LoopFrom,
                           .LoopTo = settings.LoopTo,
                           .Passes = settings.Passes,
                           .FirstFrame = settings.FirstFrame,
                           .FrameCount = settings.FrameCount});
}

}  // namespace

struct TFrameLoop::TState {
  TState(const TCommandLine& options, std::ostream& out, std::ostream& err) : Options(options), Out(out), Err(err) {}

  const TCommandLine& Options;
  std::ostream& Out;
  std::ostream& Err;
  TfrmMain* Form = nullptr;
  WsWindow* Window = nullptr;
  // Ctrl+C or a termination request ends the run like Escape: after the current frame,
  // so the music stops and a video being written is thrown away in order.
  std::optional<TInterruptHandler> Interrupt;
  TOfflineOutput Output;
  FileWatch Watch;
  FileWatch DemoWatch;  // the demo file's folder, when it is not the data folder
  TSyncSession* Sync = nullptr;
  std::optional<TFrameStats> Bench;
  std::optional<TPartStats> PartStats;
  std::optional<TBareComparison> Fair;  // --bench-parts: each part beside its fair bare pass
  std::unique_ptr<TBareStage> BareStage;  // where those are drawn
  std::string BenchFields;
  int64_t ExpectedFrames = 0;
  int64_t FramesDrawn = 0;
  double FrameTime = 0;  // the demo time of the frame last drawn

  void DrawOneFrame();
  void ReloadChangedAssets();
};

TFrameLoop::TFrameLoop(const TCommandLine& options, std::ostream& out, std::ostream& err)
    : state_(std::make_unique<TState>(options, out, err)) {}

TFrameLoop::~TFrameLoop() = default;

bool TFrameLoop::PrepareOutputs(std::string& error) {
  TOfflineOutput& output = state_->Output;
  output.FramesDir = state_->Options.FramesDir;
  if (!output.FramesDir.empty() && !MakeFolder(output.FramesDir, "frames folder", error)) return false;
  // The video's folder is checked before the long start-up, not after it.
  if (!state_->Options.CaptureFile.empty()) {
    output.Capture = std::make_unique<TVideoCapture>();
    if (!output.Capture->Prepare(state_->Options.CaptureFile, error)) return false;
  }
  return true;
}

void TFrameLoop::CatchInterrupts() { state_->Interrupt.emplace(); }

bool TFrameLoop::Interrupted() const { return state_->Interrupt && state_->Interrupt->Interrupted(); }

int TFrameLoop::ReportStartUpInterrupt() {
  const int signal = state_->Interrupt->Signal();
  state_->Err << InterruptReport(signal, std::nullopt, 0, 0, state_->Options, 0);
  return 128 + signal;
}

bool TFrameLoop::Attach(TfrmMain& form, WsWindow& window, std::string& error) {
  TState& s = *state_;
  s.Form = &form;
  s.Window = &window;
  const TRunSettings& settings = form.Settings();
  TOfflineOutput& output = s.Output;
  s.ExpectedFrames = ExpectedRunFrames(settings);
  output.FirstNumber = settings.FirstFrame + 1;
  std::string watchError;
  if (s.Options.Watch && !s.Watch.Open(settings.DataFolder, watchError))
    s.Err << ProgramName << ": warning: " << watchError << "; assets are not reloaded\n";
  if (s.Options.Watch && !settings.DemoFile.empty() && !DemoFileInDataFolder(settings) &&
      !s.DemoWatch.Open(fs::path(settings.DemoFile).parent_path().string(), watchError))
    s.Err << ProgramName << ": warning: " << watchError << "; the demo file is not reloaded\n";
  window.GetClientSize(&output.Width, &output.Height);
  if (output.Capture && s.Options.VideoOnly) {
    if (!output.Capture->OpenVideoOnly(output.Width, output.Height, *settings.OfflineFps, error,
                                       output.CapturePixels()))
      return false;
  } else if (output.Capture) {
    const double soundStart = settings.StartSeconds + settings.OfflineFps->SecondsAt(settings.FirstFrame);
    const std::vector<int16_t> audio =
        CaptureAudio("", settings.Demo.Soundtrack.empty() ? "" : DemoAssetPath(settings.DataFolder, settings.FallbackFolder, settings.Demo.Soundtrack),
                     soundStart, s.ExpectedFrames, *settings.OfflineFps, s.Err);
    if (!output.Capture->Open(output.Width, output.Height, *settings.OfflineFps, audio, error, output.CapturePixels()))
      return false;
  }
  if (settings.OfflineFps) output.Progress.emplace(s.Err, s.ExpectedFrames, ErrIsTerminal(s.Err));
  if (output.Wanted()) {
    form.OnFrameDrawn = [&s] {
      s.Output.TakeFrame(*s.Window);
      if (!s.Output.Error.empty()) s.Form->SetQuitRequested(true);
    };
  }
  if (s.Options.Bench) s.Bench.emplace(BenchWarmupFrames);
  if (s.Options.BenchParts) {
    s.PartStats.emplace(BenchWarmupFrames, form.ClassNames());
    s.Fair.emplace(BenchWarmupFrames, form.ClassNames());
    s.BareStage = std::make_unique<TBareStage>(*form.Device);
    form.PartCallHook = [&s, &form](int slot, const std::function<void()>& call) {
      gl->Finish();
      const Clock::time_point start = Clock::now();
      call();
      gl->Finish();
      const double ms = Seconds(Clock::now() - start) * 1000.0;
      s.PartStats->Add(slot, ms);
      const TDemoPart* part = size_t(slot) < form.Parts.size() ? form.Parts[size_t(slot)] : nullptr;
      s.Fair->Add(slot, ms, part, PaintedAt(form.Parts, slot, form.Device->Timing->DemoTime()), *s.BareStage);
    };
  }
  return true;
}

void TFrameLoop::FollowSync(TSyncSession& sync) {
  TState& s = *state_;
  s.Sync = &sync;
  TfrmMain& form = *s.Form;
  form.Dev().ExtraOverlayLines = [&sync, &form](double seconds) {
    const TDemoDescription& demo = form.Settings().Demo;
    return sync.OverlayLines(seconds * SyncRowsPerSecond(demo.Bpm, demo.RowsPerBeat));
  };
}

// One pass of the loop: a frame, unless a loop's last pass has just ended the run.
void TFrameLoop::TState::DrawOneFrame() {
  const int64_t drawnBefore = Form->FramesDrawn();
  if (!Bench) {
    Form->DrawFrame();
  } else {
    if (PartStats) PartStats->BeginFrame();
    if (Fair) Fair->BeginFrame();
    // Work queued before the frame must not be charged to it.
    gl->Finish();
    const Clock::time_point start = Clock::now();
    Form->DrawFrame();
    gl->Finish();
    if (Form->FramesDrawn() != drawnBefore) {
      const double ms = Seconds(Clock::now() - start) * 1000.0;
      Bench->Add(ms, Form->LastFrameTime() / 100.0);
      StartupFrameTime(ms, Form->LastFrameTime() / 100.0);
    }
  }
  if (Form->FramesDrawn() == drawnBefore) return;
  FrameTime = Form->LastFrameTime();
  if (++FramesDrawn == 1) StartupMark(TStartupStep::FirstFrame);
}

// --watch: the files that changed are looked at again; what happens to the data folder
// itself is said.
void TFrameLoop::TState::ReloadChangedAssets() {
  const std::vector<std::string> changed = Watch.TakeSettled();
  const std::string folder = "\"" + (Options.DataDir.empty() ? std::string(".") : Options.DataDir) + "\"";
  switch (Watch.TakeFolderEvent()) {
    case FileWatch::FolderSame: break;
    case FileWatch::FolderGone:
      Err << ProgramName << ": the data folder " << folder
          << " is gone; the assets loaded stay, and a new folder of that name will be watched\n";
      break;
    case FileWatch::FolderBack:
      Err << ProgramName << ": the data folder " << folder << " is there again; watching it\n";
      break;
  }
  if (!changed.empty()) Form->Dev().ReloadAssets(changed);
  const std::string demoName = fs::path(Options.DemoFile).filename().string();
  for (const std::string& name : DemoWatch.TakeSettled())
    if (name == demoName) Form->Dev().ReloadDemoFile();
  // A demo file read again (or at last, after a wait) may end elsewhere.
  if (const int64_t expected = ExpectedRunFrames(Form->Settings()); Output.Progress && expected != ExpectedFrames) {
    ExpectedFrames = expected;
    Output.Progress->SetTotal(expected);
  }
}

void TFrameLoop::Run() {
  TState& s = *state_;
  TfrmMain& form = *s.Form;
  s.FrameTime = form.Device->Timing->DemoTime();
  while (!form.QuitRequested) {
    s.DrawOneFrame();
    // A frame past the end ends the run, unless a connected sync editor holds it there.
    TFormSyncPlayer player(form);
    if (form.QuitRequested && s.Sync && s.Sync->HoldTheEnd(player)) form.SetQuitRequested(false);
    form.ProcessMessages();
    if (s.Sync) s.Sync->Poll(player);
    if (s.Options.Watch) s.ReloadChangedAssets();
    if (Interrupted()) form.SetQuitRequested(true);
    if (s.Output.Progress) s.Output.Progress->Update(s.FrameTime, s.FramesDrawn);
  }
  if (Interrupted()) s.Output.StopWriter();
  else s.Output.Drain();
  if (s.Output.Progress) s.Output.Progress->Update(s.FrameTime, s.FramesDrawn, true);
  if (s.Bench && !Interrupted()) s.BenchFields = FloorFields(*form.Device, s.Bench->Summary().MeanMs);
  if (s.PartStats) s.BenchFields += s.PartStats->JsonField(BarePassMs(*form.Device, TBarePass::FlatBlended),
                                                           BarePassMs(*form.Device, TBarePass::Textured));
  if (s.Fair && !Interrupted()) s.BenchFields += s.Fair->JsonField();
  if (s.Bench) s.BenchFields += StartupJsonField();
}

int TFrameLoop::Finish() {
  TState& s = *state_;
  TOfflineOutput& output = s.Output;
  if (Interrupted()) {
    const int signal = s.Interrupt->Signal();
    if (output.Capture) output.Capture->Discard();
    s.Err << InterruptReport(signal, s.FrameTime, s.FramesDrawn, s.ExpectedFrames, s.Options, output.FramesWritten);
    return 128 + signal;
  }
  if (output.Capture) {
    std::string closeError;
    if (!output.Capture->Close(closeError) && output.Error.empty()) output.Error = closeError;
  }
  if (!output.Error.empty()) {
    s.Err << ProgramName << ": " << output.Error << "\n";
    return 1;
  }
  if (s.Bench) s.Out << s.Bench->Json(s.BenchFields) << "\n";
  return 0;
}
