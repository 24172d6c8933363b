// The browser build's entry (Emscripten only): the demo on the page's canvas through
// the GLES2 renderer, one frame per animation frame of the browser.
//
// The page (app/web_shell.html) loads the assets into /data and calls main once the
// viewer has clicked (live: the soundtrack plays through Web Audio and the clock
// follows it) or at once when the URL asks for offline frames. URL parameters are the
// command line's development options: ?start=56&to=56&fps=25&size=640x480 draws those
// frames on a stepped clock without sound; ?bench draws the whole demo offline and
// prints the same JSON line as --bench to the console. Escape and the demo's end stop
// the run; the page's title then reads "done" and its message says how it ended.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/frame_stats.h"
#include "app/main_window.h"
#include "app/soundtrack.h"
#include "device/opengl_device.h"
#include "parts/demo_random.h"
#include "parts/feedback_floor.h"
#include "parts/schedule.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"

// clang-format off
EM_JS(char*, PageQuery, (), { return stringToNewUTF8(location.search); });
EM_JS(void, PageSay, (const char* text), { Module.duskwaveSay(UTF8ToString(text)); });
EM_JS(void, PageTitle, (const char* text), { document.title = UTF8ToString(text); });
// clang-format on

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBenchWarmupFrames = 10;
constexpr int kBenchFloorFrames = 300;
constexpr double kBenchSliceMs = 200;  // frames drawn per animation frame while benchmarking

// "?start=56&to=56&fps=25&size=640x480&bench" as the command line's options.
std::vector<std::string> QueryArguments(const std::string& query) {
  std::vector<std::string> args;
  size_t at = query.empty() || query[0] != '?' ? 0 : 1;
  while (at < query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    at = end + 1;
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    const std::string name = pair.substr(0, eq);
    args.push_back("--" + name);
    if (eq != std::string::npos) args.push_back(pair.substr(eq + 1));
  }
  return args;
}

struct TPage {
  TCommandLine Options;
  TPartRegistry Registry;
  std::unique_ptr<WsWindow> Window;
  std::unique_ptr<TfrmMain> Form;
  std::optional<TFrameStats> Bench;
  std::string Warnings;
};

TPage* gPage = nullptr;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The bench line's floor fields, as the native --bench measures them: the least a
// feedback frame costs here, and the demo's mean as a multiple of it.
std::string FloorFields(T3dDevice& device, double demoMeanMs) {
  TFeedbackFloor floor(device);
  const double floorMs = floor.Ready() ? floor.MeanFrameMs(kBenchFloorFrames) : NAN;
  const double ratio = floorMs > 0 ? demoMeanMs / floorMs : NAN;
  return ",\"floor_ms\":" + JsonNumber(floorMs) + ",\"floor_ratio\":" + JsonNumber(ratio);
}

void Finish() {
  TPage& page = *gPage;
  if (page.Bench) {
    const std::string floor = FloorFields(*page.Form->Device, page.Bench->Summary().MeanMs);
    std::printf("%s\n", page.Bench->Json(floor).c_str());
  }
  page.Form->FinishDemo();
  PageSay(page.Options.Offline() ? "" : "The end.");
  PageTitle("done");
}

void DrawOneFrame() {
  TPage& page = *gPage;
  if (page.Bench) {
    const double at = page.Form->Device->Timing->DemoTime() / 100.0;
    gl->Finish();
    const Clock::time_point start = Clock::now();
    page.Form->DrawFrame();
    gl->Finish();
    page.Bench->Add(Milliseconds(Clock::now() - start), at);
  } else {
    page.Form->DrawFrame();
  }
  page.Form->ProcessMessages();
}

EM_BOOL OnAnimationFrame(double, void*) {
  TPage& page = *gPage;
  const Clock::time_point slice = Clock::now();
  do {
    DrawOneFrame();
  } while (page.Bench && !page.Form->QuitRequested && Milliseconds(Clock::now() - slice) < kBenchSliceMs);
  if (!page.Form->QuitRequested) return EM_TRUE;
  Finish();
  return EM_FALSE;
}

TRunSettings Settings(const TCommandLine& o, const WsWindow& window, std::string& warnings) {
  TRunSettings s;
  s.Windowed = o.Width.has_value();
  window.GetClientSize(&s.WindowWidth, &s.WindowHeight);
  s.DataFolder = "/data";
  s.StartSeconds = o.StartSeconds;
  s.ToSeconds = o.ToSeconds;
  s.EndSeconds = std::min(s.Demo.EndTime / 100.0, o.ToSeconds.value_or(INFINITY));
  if (o.Offline()) s.OfflineFps = o.FramesPerSecond();
  s.Rehearse = false;  // the browser compiles its programs once; nothing to warm up
  s.PictureAspect = o.Aspect.value_or(0.0);
  s.Warning = [&warnings](const std::string& message) {
    std::fprintf(stderr, "duskwave: warning: %s\n", message.c_str());
    warnings += message + "\n";
  };
  return s;
}

}  // namespace

int main() {
  static TPage page;
  gPage = &page;
  char* query = PageQuery();
  std::vector<std::string> args = QueryArguments(query);
  free(query);
  std::string error;
  if (ParseCommandLine(args, page.Options, error) != prRun) {
    PageSay(("duskwave cannot start: " + error).c_str());
    return 2;
  }
  TCommandLine& o = page.Options;
  GlSelectRenderer(GlRenderer::Gles2);
  SetDemoRandomSeed(o.Offline() ? std::optional<uint32_t>(OfflineRandomSeed) : std::nullopt);
  WsWindowOptions w;
  w.Title = "duskwave";
  w.Windowed = o.Width.has_value();
  w.Width = o.Width.value_or(640);
  w.Height = o.Height.value_or(480);
  page.Window = WsWindow::Create(w, error);
  RegisterScheduleClasses(page.Registry);
  const TRunSettings settings = Settings(o, *page.Window, page.Warnings);
  auto makeSoundtrack = [&](const T3dTiming& clock, const std::string& fileName) -> std::unique_ptr<TSoundtrack> {
    if (settings.OfflineFps || fileName.empty()) return MakeClockSoundtrack(clock);
    return MakePlayerSoundtrack(clock, settings.StartSeconds, settings.EndSeconds, std::cerr, fileName);
  };
  page.Form = std::make_unique<TfrmMain>(page.Window.get(), page.Registry, settings, makeSoundtrack);
  try {
    if (!page.Form->InitDemo(error)) {
      PageSay(("duskwave cannot start: " + error).c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    PageSay((std::string("duskwave cannot start: ") + e.what()).c_str());
    return 1;
  }
  if (!page.Warnings.empty()) PageSay(page.Warnings.c_str());
  if (o.Bench) page.Bench.emplace(kBenchWarmupFrames);
  page.Window->Show();
  emscripten_request_animation_frame_loop(&OnAnimationFrame, nullptr);
  return 0;
}
