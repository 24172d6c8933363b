#include "app/runner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/offline/capture_farm.h"
#include "app/command_line.h"
#include "app/startup_clock.h"
#include "app/dev/dev_mode.h"
#include "app/dev/editor.h"
#include "app/frame_loop.h"
#include "app/main_window.h"
#include "app/part_list.h"
#include "app/soundtrack.h"
#include "app/version.h"
#include "demo/sync_session.h"
#include "demo/demo_file.h"
#include "parts/demo_random.h"
#include "platform/gl_api.h"
#include "platform/unnamed_file.h"
#include "platform/window_system.h"
#include "scene/debug.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ProgramName = "duskwave";

// The data folder must be an existing folder; "" is the current directory.
bool CheckDataFolder(const std::string& dir, std::string& error) {
  if (dir.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  error = fs::exists(dir, ec) ? "the data folder \"" + dir + "\" is not a folder"
                              : "the data folder \"" + dir + "\" does not exist";
  return false;
}

std::unique_ptr<WsWindow> OpenWindow(const TCommandLine& options, std::ostream& err) {
  // The window system makes its surfaces and contexts for the renderer chosen here.
  GlSelectRenderer(options.Gles2 ? GlRenderer::Gles2 : GlRenderer::OpenGL);
  WsWindowOptions w;
  w.Title = ProgramName;
  w.OnDisplayLost = [&err](const std::string& reason) { err << ProgramName << ": " << reason << std::endl; };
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

TRunSettings MakeRunSettings(const TCommandLine& options, const WsWindow& window, TDemoDescription demo) {
  TRunSettings s;
  s.Windowed = !options.Headless && (options.Windowed || options.Width.has_value());
  if (s.Windowed || options.Headless) window.GetClientSize(&s.WindowWidth, &s.WindowHeight);
  s.DataFolder = options.DataDir;
  s.FallbackFolder = options.FallbackDataDir;
  s.StartSeconds = options.StartSeconds;
  s.Demo = std::move(demo);
  s.DemoFile = options.DemoFile;
  s.ToSeconds = options.ToSeconds;
  s.EndSeconds = std::min(s.Demo.EndTime / 100.0, options.ToSeconds.value_or(INFINITY));
  if (options.Offline()) s.OfflineFps = options.FramesPerSecond();
  s.Dev = options.Dev;
  s.Overlay = options.Overlay;
  const char* atStart = std::getenv("DUSKWAVE_REHEARSE_AT_START");
  s.RehearseLater = !options.Gles2 && !(atStart && std::string(atStart) == "1");
  s.ShotsDir = options.ShotsDir;
  s.Watch = options.Watch;
  s.LoopFrom = options.LoopFrom;
  s.LoopTo = options.LoopTo;
  s.Passes = options.Passes.value_or(1);
  s.PictureAspect = options.Aspect.value_or(0.0);
  s.FirstFrame = options.FirstFrame;
  s.FrameCount = options.FrameCount;
  return s;
}

// The demo to play: the demo's own timeline, or the demo file's. A demo file's assets
// are beside it; --data names a folder to look in after that one. Returns an exit code when the run ends
// here (a demo file with a mistake: 1; --start or --loop beyond its end: 2). With
// --watch a run that shows its frames rather than writing them waits for a file with a
// mistake to be fixed: `waitingFor` is then the mistake (app/dev/dev_mode.h).
std::optional<int> ChooseDemo(TCommandLine& options, const TPartRegistry& registry, TDemoDescription& demo,
                              std::string& waitingFor, std::ostream& err) {
  demo = BuiltInDemo();
  if (options.DemoFile.empty()) return std::nullopt;
  options.FallbackDataDir = options.DataDir;
  options.DataDir = fs::path(options.DemoFile).parent_path().string();
  std::string error;
  if (!CheckDataFolder(options.FallbackDataDir, error)) {
    err << ProgramName << ": " << error << "\n";
    return 1;
  }
  // The line names the file, the line and the column, as a compiler's does.
  if (!ReadDemoFile(options.DemoFile, registry,
                    {.AssetFolder = options.DataDir, .FallbackFolder = options.FallbackDataDir}, demo, error)) {
    err << error << "\n";
    // Frames written, timed or counted are fixed at the start: those runs cannot wait.
    const bool waits = options.Watch && options.FramesDir.empty() && options.CaptureFile.empty() && !options.Bench &&
                       !options.BenchParts && options.FirstFrame == 0 && !options.FrameCount &&
                       options.ExportDemo.empty() && !options.RunInfo && options.JoinList.empty() &&
                       !options.SoundOnly;
    if (!waits) return 1;
    demo = DemoWhileWaiting();
    waitingFor = error;
    return std::nullopt;
  }
  error = CheckAgainstEnd(options, demo.EndTime / 100.0);
  if (error.empty()) return std::nullopt;
  err << ProgramName << ": " << error << "\n";
  return 2;
}

// A demo file's tracks: from their files, or with --sync from the editor (live, or
// fetched once for an offline run). False with the reason when the run cannot start.
bool StartSync(const TCommandLine& options, const TDemoDescription& demo, std::ostream& err,
               std::unique_ptr<TSyncSession>& sync, std::string& error) {
  if (options.DemoFile.empty()) return true;
  using TMode = TSyncSession::TMode;
  const TMode mode = !options.Sync ? TMode::Files : options.Offline() ? TMode::Fetch : TMode::Live;
  sync = std::make_unique<TSyncSession>(
      mode, [&err](const std::string& message) { err << ProgramName << ": " << message << std::endl; },
      [&err](const std::string& message) { err << ProgramName << ": warning: " << message << std::endl; });
  return sync->Start(demo, options.DemoFile, options.Sync.value_or(TSyncAddress{}), error);
}

int ExportDemo(const std::string& path, const TDemoDescription& demo, const TPartRegistry& registry,
               std::ostream& err) {
  const std::string text = WriteDemoText(demo, registry);
  std::string error;
  if (WriteWholeFile(path, text.data(), text.size(), error)) return 0;
  err << ProgramName << ": " << error << "\n";
  return 1;
}

}  // namespace

int RunDuskwave(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  return RunDuskwave(args, registry, out, err);
}

int RunDuskwave(const std::vector<std::string>& args, const TPartRegistry& registry,
                std::ostream& out, std::ostream& err) {
  StartupClockStart();
  Checkpoint("AfterInit");
  TCommandLine options;
  std::string error;
  switch (ParseCommandLine(args, options, error)) {
    case prHelp:
      out << UsageText(ProgramName);
      return 0;
    case prVersion:
      out << ProgramName << " " << ProgramVersion() << "\n";
      return 0;
    case prError:
      err << ProgramName << ": " << error << "\n\n" << UsageText(ProgramName);
      return 2;
    case prPastEnd:
      err << ProgramName << ": " << error << "\n";
      return 2;
    case prRun:
      break;
  }
  if (options.ListParts) {
    // With a demo file, its parts' own parameters too (a shader part's uniforms).
    TDemoDescription listed;
    std::string unused;
    if (!options.DemoFile.empty())
      if (const std::optional<int> exit = ChooseDemo(options, registry, listed, unused, err)) return *exit;
    if (options.Json)
      out << (options.DemoFile.empty() ? PartKindsJson(registry) : PartKindsJson(registry, listed));
    else
      out << PartKindsText(registry) << DemoPartsText(listed);
    return 0;
  }
  TDemoDescription demo;
  std::string demoFileError;
  if (const std::optional<int> exit = ChooseDemo(options, registry, demo, demoFileError, err)) return *exit;
  if (!options.ExportDemo.empty()) return ExportDemo(options.ExportDemo, demo, registry, err);
  if (options.RunInfo) return PrintRunInfo(options, demo, registry, out, err);
  if (!options.JoinList.empty() || options.SoundOnly) return JoinRangeVideos(options, demo, err);
  if (!CheckFrameRange(options, demo, error)) {
    err << ProgramName << ": " << error << "\n";
    return 2;
  }

  TFrameLoop loop(options, out, err);
  // The data and the tracks first: a run that cannot start makes no frames folder.
  std::unique_ptr<TSyncSession> sync;
  if (!CheckDataFolder(options.DataDir, error) || !StartSync(options, demo, err, sync, error)) {
    err << ProgramName << ": " << error << "\n";
    return 1;
  }
  // From here on an interrupt is answered in order: each step of the start-up asks, and
  // a signal ends the program within a frame of the step it came in, with the report.
  // Before, a signal ends the program at once as the system ends it.
  loop.CatchInterrupts();
  if (!loop.PrepareOutputs(error)) {
    err << ProgramName << ": " << error << "\n";
    return 1;
  }
  SetDemoRandomSeed(options.Offline() ? std::optional<uint32_t>(OfflineRandomSeed) : std::nullopt);

  std::unique_ptr<WsWindow> window = OpenWindow(options, err);
  if (!window) return 1;
  StartupMark(TStartupStep::Window);
  Checkpoint("AfterfrmCreation");

  TRunSettings settings = MakeRunSettings(options, *window, std::move(demo));
  settings.DemoFileError = demoFileError;
  if (sync) settings.Tracks = sync->Tracks();
  // Two parts may load the same file: each warning is printed once.
  std::set<std::string> warned;
  settings.Warning = [&err, &warned](const std::string& message) {
    if (warned.insert(message).second) err << ProgramName << ": warning: " << message << "\n";
  };
  settings.Notice = [&err](const std::string& message) { err << ProgramName << ": " << message << "\n"; };
  settings.Interrupted = [&loop] { return loop.Interrupted(); };
  auto makeSoundtrack = [&](const T3dTiming& clock, const std::string& fileName) -> std::unique_ptr<TSoundtrack> {
    // Offline nothing plays; a demo without a soundtrack runs on a silent clock.
    if (settings.OfflineFps || fileName.empty()) return MakeClockSoundtrack(clock);
    return MakePlayerSoundtrack(clock, settings.StartSeconds, settings.EndSeconds, err, fileName);
  };
  TfrmMain form(window.get(), registry, settings, makeSoundtrack);
  if (loop.Interrupted()) return loop.ReportStartUpInterrupt();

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
  if (loop.Interrupted()) return loop.ReportStartUpInterrupt();
  if (!loop.Attach(form, *window, error)) {
    err << ProgramName << ": " << error << "\n";
    return 1;
  }
  if (sync) loop.FollowSync(*sync);
  // --dev on a window with the OpenGL renderer has the editor in the window (F2).
  std::unique_ptr<TWindowEditor> editor;
  if (settings.Dev) {
    editor = TWindowEditor::Start(form, form.Dev(), *window, error);
    if (!editor && options.Editor) err << ProgramName << ": warning: no editor in the window: " << error << "\n";
    if (editor && options.Editor) editor->ToggleEditor();
  }

  window->Show();
  Checkpoint("AfterShow");
  window->RaiseAndFocus();
  Checkpoint("AfterBringToFront");
  Checkpoint("AfterMainBringToFront");
  Checkpoint("AfterSetFocus");

  loop.Run();
  editor.reset();
  form.FinishDemo();
  window->Hide();
  window.reset();
  return loop.Finish();
}
