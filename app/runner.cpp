#include "app/runner.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/capture_farm.h"
#include "app/command_line.h"
#include "app/frame_loop.h"
#include "app/main_window.h"
#include "app/soundtrack.h"
#include "app/version.h"
#include "parts/demo_random.h"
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
  s.Watch = options.Watch;
  s.LoopFrom = options.LoopFrom;
  s.LoopTo = options.LoopTo;
  s.Passes = options.Passes.value_or(1);
  s.PictureAspect = options.Aspect.value_or(0.0);
  s.FirstFrame = options.FirstFrame;
  s.FrameCount = options.FrameCount;
  return s;
}

}  // namespace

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
      out << ProgramName << " " << ProgramVersion() << "\n";
      return 0;
    case prError:
      err << ProgramName << ": " << error << "\n\n" << UsageText(ProgramName);
      return 2;
    case prRun:
      break;
  }
  if (options.RunInfo) return PrintRunInfo(options, out, err);
  if (!options.JoinList.empty()) return JoinRangeVideos(options, err);
  if (!CheckFrameRange(options, error)) {
    err << ProgramName << ": " << error << "\n";
    return 2;
  }

  TFrameLoop loop(options, out, err);
  // The data first: a run that cannot start makes no frames folder.
  if (!CheckDataFolder(options.DataDir, error) || !loop.PrepareOutputs(error)) {
    err << ProgramName << ": " << error << "\n";
    return 1;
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
  settings.Interrupted = [&loop] { return loop.Interrupted(); };
  auto makeSoundtrack = [&](const T3dTiming& clock) -> std::unique_ptr<TSoundtrack> {
    if (settings.OfflineFps) return MakeClockSoundtrack(clock);
    return MakePlayerSoundtrack(clock, settings.StartSeconds, settings.EndSeconds, err);
  };
  TfrmMain form(window.get(), registry, settings, makeSoundtrack);
  // From here on an interrupt is answered in order, also one during the start-up.
  loop.CatchInterrupts();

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

  window->Show();
  Checkpoint("AfterShow");
  window->RaiseAndFocus();
  Checkpoint("AfterBringToFront");
  Checkpoint("AfterMainBringToFront");
  Checkpoint("AfterSetFocus");

  loop.Run();
  form.FinishDemo();
  window->Hide();
  window.reset();
  return loop.Finish();
}
