#include "app/runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/command_line.h"
#include "app/frame_picture.h"
#include "app/frame_stats.h"
#include "app/main_window.h"
#include "app/soundtrack.h"
#include "app/video_capture.h"
#include "device/opengl_device.h"
#include "parts/demo_random.h"
#include "parts/feedback_floor.h"
#include "parts/music_player.h"
#include "platform/audio_decode.h"
#include "platform/file_watch.h"
#include "platform/gl_api.h"
#include "platform/image_encode.h"
#include "platform/terminal.h"
#include "platform/window_system.h"
#include "scene/debug.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ProgramName = "duskwave";
// Frames at the start of --bench that are rendered but not counted: the first frames
// pay for shader variants, texture uploads and caches warming up.
constexpr int BenchWarmupFrames = 10;
// Floor frames --bench draws after the run, for the floor beside the demo's figures.
constexpr int BenchFloorFrames = 300;

using Clock = std::chrono::steady_clock;

// Ctrl+C or a termination request ends the run like Escape: after the current frame,
// so the music stops and a video being written is thrown away in order. A second one
// ends the program at once (nothing it writes is named before it is complete).
volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void OnInterrupt(int signal) {
  g_interrupted = signal;
  std::signal(signal, SIG_DFL);
}

class TInterruptHandler {
 public:
  TInterruptHandler() {
    g_interrupted = 0;
    previousInt_ = std::signal(SIGINT, OnInterrupt);
    previousTerm_ = std::signal(SIGTERM, OnInterrupt);
  }
  ~TInterruptHandler() {
    std::signal(SIGINT, previousInt_);
    std::signal(SIGTERM, previousTerm_);
  }
  bool Interrupted() const { return g_interrupted != 0; }
  // The signal that interrupted the run, 0 if none.
  int Signal() const { return g_interrupted; }

 private:
  void (*previousInt_)(int);
  void (*previousTerm_)(int);
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The data folder must be an existing folder; "" is the current directory.
bool CheckDataFolder(const std::string& dir, std::string& error) {
  if (dir.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  error = fs::exists(dir, ec) ? "the data folder \"" + dir + "\" is not a folder"
                              : "the data folder \"" + dir + "\" does not exist";
  return false;
}

std::string FrameFileName(int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
  return name;
}

// The soundtrack from `startSeconds`, exactly `frames` video frames long, for the video.
// A soundtrack that cannot be read becomes silence, as the live demo then plays none.
std::vector<int16_t> CaptureAudio(const std::string& dataFolder, double startSeconds, int64_t frames,
                                  TFrameRate rate, std::ostream& err) {
  TAudioPcm pcm;
  std::string error;
  const std::string path = DemoAssetPath(dataFolder, SoundtrackFileName);
  if (!AudioDecodeFile(path, startSeconds, pcm, error)) {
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

// "t   23.45 s  frame 1408/6902  57.3 fps  1:36 left": the demo time of the frame last
// drawn. On a terminal it is rewritten in place at most four times a second; into a log
// or a pipe it is a full line every few seconds, and once more at the end.
class TProgressLine {
 public:
  TProgressLine(std::ostream& err, int64_t totalFrames, bool terminal)
      : err_(err), total_(totalFrames), terminal_(terminal) {}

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

std::unique_ptr<WsWindow> OpenWindow(const TCommandLine& options, std::ostream& err) {
  // The window system makes its surfaces and contexts for the renderer chosen here.
  GlSelectRenderer(options.Gles2 ? GlRenderer::Gles2 : GlRenderer::OpenGL);
  WsWindowOptions w;
  w.Title = ProgramName;
  if (options.Headless) {
    w.Backend = WsBackend::Headless;
    w.Width = options.Width.value_or(DefaultHeadlessWidth);
    w.Height = options.Height.value_or(DefaultHeadlessHeight);
  } else {
    w.Backend = WsBackend::Sdl;
    // A size asks for a window of that size, so it implies --windowed.
    w.Windowed = options.Windowed || options.Width.has_value();
    w.Width = options.Width.value_or(w.Windowed ? DefaultWindowedWidth : 640);
    w.Height = options.Height.value_or(w.Windowed ? DefaultWindowedHeight : 480);
  }
  std::string error;
  std::unique_ptr<WsWindow> window = WsWindow::Create(w, error);
  if (window) return window;
  if (options.Headless) {
    err << ProgramName << ": cannot make the off-screen surface: " << error << "\n";
  } else {
    err << ProgramName << ": cannot open a window: " << error << "\n"
        << "Without a display, render the demo into a video instead:\n"
        << "  " << ProgramName << " --headless --data " << (options.DataDir.empty() ? "DIR" : options.DataDir)
        << " --capture out.mp4\n";
  }
  return nullptr;
}

TRunSettings MakeRunSettings(const TCommandLine& options, const WsWindow& window) {
  TRunSettings s;
  s.Windowed = !options.Headless && (options.Windowed || options.Width.has_value());
  if (s.Windowed || options.Headless) window.GetClientSize(&s.WindowWidth, &s.WindowHeight);
  s.DataFolder = options.DataDir;
  s.StartSeconds = options.StartSeconds;
  if (options.ToSeconds) s.EndSeconds = std::min(DemoEndTime / 100.0, *options.ToSeconds);
  if (options.Offline()) s.OfflineFps = options.FramesPerSecond();
  s.Dev = options.Dev;
  s.Overlay = options.Overlay;
  s.ShotsDir = options.ShotsDir;
  s.LoopFrom = options.LoopFrom;
  s.LoopTo = options.LoopTo;
  s.Passes = options.Passes.value_or(1);
  s.PictureAspect = options.Aspect.value_or(0.0);
  return s;
}

// Everything an offline run writes per frame, and its failures.
struct TOfflineOutput {
  std::string FramesDir;
  std::unique_ptr<TVideoCapture> Capture;
  std::optional<TProgressLine> Progress;
  std::vector<uint8_t> Rgb;
  int Width = 0, Height = 0;
  int64_t FramesWritten = 0;
  std::string Error;

  bool Wanted() const { return !FramesDir.empty() || Capture; }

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
    ReadFrameRgb(width, height, Rgb);
    ++FramesWritten;
    if (!FramesDir.empty()) {
      const std::string path = (fs::path(FramesDir) / FrameFileName(FramesWritten)).string();
      std::string error;
      if (!ImageWritePng(path, width, height, 3, Rgb.data(), error)) Error = error;
    }
    if (Capture && Error.empty()) Capture->AddFrame(Rgb, Error);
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

bool PrepareFramesDir(const std::string& dir, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    error = "cannot make the frames folder \"" + dir + "\"";
    return false;
  }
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

int64_t OfflineFrameCount(double startSeconds, TFrameRate rate, double endCentiseconds) {
  for (int64_t k = 1;; ++k) {
    const double total = startSeconds + rate.SecondsAt(k - 1);
    if (total * 100.0 > endCentiseconds) return k;
  }
}

int RunDuskwave(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  return RunDuskwave(args, registry, out, err);
}

int RunDuskwave(const std::vector<std::string>& args, const TPartRegistry& registry,
                std::ostream& out, std::ostream& err) {
  Checkpoint("AfterInit");
  TCommandLine options;
  std::string error;
  switch (ParseCommandLine(args, options, error)) {
    case prHelp:
      out << UsageText(ProgramName);
      return 0;
    case prVersion:
      out << ProgramName << " " << DUSKWAVE_VERSION << "\n";
      return 0;
    case prError:
      err << ProgramName << ": " << error << "\n\n" << UsageText(ProgramName);
      return 2;
    case prRun:
      break;
  }

  TOfflineOutput output;
  output.FramesDir = options.FramesDir;
  const std::string captureFile = options.CaptureFile;
  if (!output.FramesDir.empty() && !PrepareFramesDir(output.FramesDir, error)) {
    err << ProgramName << ": " << error << "\n";
    return 1;
  }
  if (!CheckDataFolder(options.DataDir, error)) {
    err << ProgramName << ": " << error << "\n";
    return 1;
  }
  // The video's folder is checked before the long start-up, not after it.
  if (!captureFile.empty()) {
    output.Capture = std::make_unique<TVideoCapture>();
    if (!output.Capture->Prepare(captureFile, error)) {
      err << ProgramName << ": " << error << "\n";
      return 1;
    }
  }
  SetDemoRandomSeed(options.Offline() ? std::optional<uint32_t>(OfflineRandomSeed) : std::nullopt);

  std::unique_ptr<WsWindow> window = OpenWindow(options, err);
  if (!window) return 1;
  Checkpoint("AfterfrmCreation");

  TRunSettings settings = MakeRunSettings(options, *window);
  // Two parts may load the same file: each warning is printed once.
  std::set<std::string> warned;
  settings.Warning = [&err, &warned](const std::string& message) {
    if (warned.insert(message).second) err << ProgramName << ": warning: " << message << "\n";
  };
  settings.Notice = [&err](const std::string& message) { err << ProgramName << ": " << message << "\n"; };
  auto makeSoundtrack = [&](const T3dTiming& clock) -> std::unique_ptr<TSoundtrack> {
    if (settings.OfflineFps) return MakeClockSoundtrack(clock);
    return MakePlayerSoundtrack(settings.StartSeconds, settings.EndSeconds, err);
  };
  TfrmMain form(window.get(), registry, settings, makeSoundtrack);
  // From here on an interrupt is answered in order, also one during the start-up.
  TInterruptHandler interrupt;

  try {
    if (!form.InitDemo(error)) {
      err << ProgramName << ": " << error << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    // A part could not load what it needs; the window has not been shown.
    err << ProgramName << ": " << e.what() << "\n";
    return 1;
  } catch (...) {
    err << ProgramName << ": an unknown error stopped the start-up\n";
    return 1;
  }
  Checkpoint("AfterInit");
  if (const int signal = interrupt.Signal()) {
    err << InterruptReport(signal, std::nullopt, 0, 0, options, 0);
    return 128 + signal;
  }

  int64_t expectedFrames =
      settings.OfflineFps ? OfflineFrameCount(settings.StartSeconds, *settings.OfflineFps, settings.EndSeconds * 100.0)
                          : 0;
  if (settings.OfflineFps && settings.LoopTo)
    expectedFrames = settings.Passes * static_cast<int64_t>(std::ceil(
                                           (*settings.LoopTo - *settings.LoopFrom) * settings.OfflineFps->PerSecond() - 1e-9));
  FileWatch watch;
  if (options.Watch && !watch.Open(settings.DataFolder, error))
    err << ProgramName << ": warning: " << error << "; assets are not reloaded\n";
  window->GetClientSize(&output.Width, &output.Height);
  if (output.Capture) {
    const std::vector<int16_t> audio =
        CaptureAudio(settings.DataFolder, settings.StartSeconds, expectedFrames, *settings.OfflineFps, err);
    if (!output.Capture->Open(output.Width, output.Height, *settings.OfflineFps, audio, error)) {
      err << ProgramName << ": " << error << "\n";
      return 1;
    }
  }
  if (settings.OfflineFps) output.Progress.emplace(err, expectedFrames, ErrIsTerminal(err));
  if (output.Wanted()) {
    form.OnFrameDrawn = [&] {
      output.TakeFrame(*window);
      if (!output.Error.empty()) form.SetQuitRequested(true);
    };
  }

  window->Show();
  Checkpoint("AfterShow");
  window->RaiseAndFocus();
  Checkpoint("AfterBringToFront");
  Checkpoint("AfterMainBringToFront");
  Checkpoint("AfterSetFocus");

  std::optional<TFrameStats> bench;
  if (options.Bench) bench.emplace(BenchWarmupFrames);
  std::optional<TPartStats> partStats;
  if (options.BenchParts) {
    partStats.emplace(BenchWarmupFrames, std::vector<std::string>(form.ClassNames().begin(), form.ClassNames().end()));
    form.PartCallHook = [&partStats](int slot, const std::function<void()>& call) {
      gl->Finish();
      const Clock::time_point start = Clock::now();
      call();
      gl->Finish();
      partStats->Add(slot, Seconds(Clock::now() - start) * 1000.0);
    };
  }
  double frameTime = form.Device->Timing->DemoTime();
  int64_t framesDrawn = 0;
  while (!form.QuitRequested) {
    frameTime = form.Device->Timing->DemoTime();
    if (bench) {
      if (partStats) partStats->BeginFrame();
      // Work queued before the frame must not be charged to it.
      gl->Finish();
      const Clock::time_point start = Clock::now();
      form.DrawFrame();
      gl->Finish();
      bench->Add(Seconds(Clock::now() - start) * 1000.0, frameTime / 100.0);
    } else {
      form.DrawFrame();
    }
    ++framesDrawn;
    form.ProcessMessages();
    if (options.Watch) {
      const std::vector<std::string> changed = watch.TakeSettled();
      if (!changed.empty()) form.ReloadAssets(changed);
    }
    if (interrupt.Interrupted()) form.SetQuitRequested(true);
    if (output.Progress) output.Progress->Update(frameTime, framesDrawn);
  }
  if (output.Progress) output.Progress->Update(frameTime, framesDrawn, true);
  std::string benchFields;
  if (bench && !interrupt.Interrupted()) benchFields = FloorFields(*form.Device, bench->Summary().MeanMs);
  if (partStats) benchFields += partStats->JsonField();

  form.FinishDemo();
  window->Hide();
  window.reset();

  if (const int signal = interrupt.Signal()) {
    if (output.Capture) output.Capture->Discard();
    err << InterruptReport(signal, frameTime, framesDrawn, expectedFrames, options, output.FramesWritten);
    return 128 + signal;
  }

  if (output.Capture) {
    std::string closeError;
    if (!output.Capture->Close(closeError) && output.Error.empty()) output.Error = closeError;
  }
  if (!output.Error.empty()) {
    err << ProgramName << ": " << output.Error << "\n";
    return 1;
  }
  if (bench) out << bench->Json(benchFields) << "\n";
  return 0;
}
