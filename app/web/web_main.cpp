// The browser build's entry (Emscripten only): the demo on the page's canvas through
// the GLES2 renderer, one frame per animation frame of the browser.
//
// The page (app/web/web_shell.html) first asks DuskwavePageMode what the URL wants: the
// URL's options are the command line's development options (app/web/page_query.h), and one
// the page cannot honour is refused here, with the message on the page and in the
// console, before anything loads; ?help shows the page's options. The page then loads
// the assets into /data and calls main once the viewer has clicked (live: the soundtrack
// plays through Web Audio and the clock follows it) or at once when the URL asks for
// offline frames: ?start=56&to=56&fps=25&size=640x480 draws those frames on a stepped
// clock without sound; ?bench draws the whole demo offline, one frame per animation
// frame, and prints the same JSON line as --bench to the console, each frame timed as
// the browser showed it (the gap to the next animation frame). Escape and the demo's end
// stop the run; the page's title then reads "done" and its message says how it ended.
//
// The page plays what its package put into /data (dwtool pack --web): a demo file there
// (/data/demo.toml) plays with its assets beside it, as `--demo` does natively; without
// one, the built-in demo. The lettering's default faces are in /fonts (where the browser
// build's parts/artwork looks for them). While it plays
// live, the page's keys pause (DuskwavePause), seek (DuskwaveSeek) and, after the end,
// play it again (DuskwaveReplay).
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/offline/frame_stats.h"
#include "app/main_window.h"
#include "app/web/page_query.h"
#include "app/web/page_sync.h"
#include "app/soundtrack.h"
#include "demo/demo_file.h"
#include "device/opengl_device.h"
#include "parts/demo_random.h"
#include "parts/feedback_floor.h"
#include "parts/schedule.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"

// clang-format off
EM_JS(char*, PageQuery, (), { return stringToNewUTF8(location.search); });
EM_JS(void, PageSay, (const char* text), { Module.duskwaveSay(UTF8ToString(text)); });
EM_JS(void, PageShowHelp, (const char* text), { Module.duskwaveSay(UTF8ToString(text), "help"); });
EM_JS(void, PageTitle, (const char* text), { document.title = UTF8ToString(text); });
EM_JS(void, PageEnded, (int stopped), { if (Module.duskwaveEnded) Module.duskwaveEnded(!!stopped); });
EM_JS(int, PageEscaped, (), { return Module.duskwaveEscaped ? 1 : 0; });
// The drawing size the page chose for a live run (the window at the demo's shape, in device pixels); 0: none.
EM_JS(int, PageDrawSize, (int axis), { const s = Module.duskwaveDrawSize; return s ? s[axis] | 0 : 0; });
// What the browser's WebGL names itself (its driver where the browser tells it), for the bench's line.
EM_JS(char*, PageWebGlRenderer, (), {
  const gl = typeof GLctx !== "undefined" ? GLctx : null;
  if (!gl) return stringToNewUTF8("none");
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  return stringToNewUTF8(String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER)));
});
// clang-format on

namespace {

constexpr int kBenchWarmupFrames = 10;
constexpr const char* kPageDemoFile = "/data/demo.toml";
constexpr int kBenchFloorFrames = 300;

// What the URL asks for (DuskwavePageMode's answer to the page).
enum TPageMode { pmStop = 0, pmLive = 1, pmOffline = 2 };

// The bench's clock: each animation frame draws one frame, and the gap from its callback
// to the next one is that frame's time as the viewer saw it. The browser calls the next
// animation frame when it can take another frame, so over a run the gaps add up to the
// time the frames took to reach the screen, drawing in the GPU process included (which
// a clock around the drawing calls does not see: they only hand the work over).
struct TPresentedFrames {
  double LastCallbackMs = NAN;  // the callback that drew the frame not yet timed; NaN: none
  double AtSeconds = NAN;       // the demo time that frame showed

  // The frame drawn in the previous callback, timed by this one's `nowMs`.
  double TakeGap(double nowMs) {
    const double gap = nowMs - LastCallbackMs;
    LastCallbackMs = NAN;
    return gap;
  }
  void Drew(double nowMs, double atSeconds) {
    LastCallbackMs = nowMs;
    AtSeconds = atSeconds;
  }
};

// The floor (parts/feedback_floor.h) timed the same way, after the demo's run.
struct TFloorRun {
  std::unique_ptr<TFeedbackFloor> Floor;
  int Drawn = 0;
  double SumMs = 0;
  int Timed = 0;
};

struct TPage {
  TCommandLine Options;
  TPartRegistry Registry;
  std::unique_ptr<WsWindow> Window;
  std::unique_ptr<TfrmMain> Form;
  std::optional<TFrameStats> Bench;
  TPresentedFrames Presented;
  std::optional<TFloorRun> FloorRun;  // once the demo's run has ended, while benchmarking
  std::string Warnings;
  std::string SyncUrl;                // ?sync: the sync editor's WebSocket
  std::unique_ptr<TPageSync> Sync;
  bool Running = false;  // the animation-frame loop is on
  bool Ended = false;    // the parts are gone (Escape, or an offline run's end)
  // Paused by the viewer: no frame is drawn (the canvas keeps the last one) and the
  // music is stopped; a seek draws the new moment once. Resuming plays on from there.
  bool Paused = false;
  bool DrawOnce = false;
  double PausedAt = 0;  // seconds
};

TPage* gPage = nullptr;

// Says on the page and in the browser's console why the run cannot go on.
void SayCannotStart(const std::string& why) {
  const std::string text = "duskwave cannot start: " + why;
  std::fprintf(stderr, "%s\n", text.c_str());
  PageSay(text.c_str());
  PageTitle("failed");
}

// The URL's options into `options`; pmStop when they are refused (said) or ask for help (shown).
TPageMode ReadPageOptions(TCommandLine& options, std::string* syncUrl = nullptr) {
  char* search = PageQuery();
  const TPageQuery query = ReadPageQuery(search);
  free(search);
  if (!query.Refusal.empty()) {
    SayCannotStart(query.Refusal);
    return pmStop;
  }
  if (syncUrl) *syncUrl = query.SyncUrl;
  std::string error;
  switch (ParseCommandLine(query.Arguments, options, error)) {
    case prRun:
      return options.Offline() ? pmOffline : pmLive;
    case prHelp:
    case prVersion:  // not an option of the page's: ReadPageQuery refuses it
      std::printf("%s", PageUsageText().c_str());
      PageShowHelp(PageUsageText().c_str());
      PageTitle("help");
      return pmStop;
    case prError:
      break;
  }
  SayCannotStart(error);
  return pmStop;
}

// The bench line's floor fields, as the native --bench has them: the least a feedback
// frame costs here (timed as shown, like the demo's frames), and the demo's mean as a
// multiple of it.
std::string FloorFields(double floorMs, double demoMeanMs) {
  const double ratio = floorMs > 0 ? demoMeanMs / floorMs : NAN;
  return ",\"floor_ms\":" + JsonNumber(floorMs) + ",\"floor_ratio\":" + JsonNumber(ratio);
}

// The run's end. A live run that reached the demo's end keeps its parts, so the page can
// play it again (DuskwaveReplay); one stopped with Escape, or an offline one, lets them go.
void Finish(const std::string& floorFields) {
  TPage& page = *gPage;
  if (page.Bench) std::printf("%s\n", page.Bench->Json(floorFields).c_str());
  const bool stopped = page.Options.Offline() || PageEscaped();
  if (stopped) {
    page.Form->FinishDemo();
    page.Ended = true;
  }
  page.Running = false;
  page.Sync.reset();  // the editor sees the demo go
  PageSay(page.Options.Offline() ? "" : stopped ? "Stopped." : "The end.");
  PageTitle("done");
  if (!page.Options.Offline()) PageEnded(stopped);
}

// One demo frame; false once the run has ended. While benchmarking, the frame drawn in
// the previous callback is timed first, so the run ends one callback after its last frame.
bool DemoStep(double nowMs) {
  TPage& page = *gPage;
  if (page.Paused) {
    if (page.DrawOnce) {
      page.Form->DrawFrame();
      page.PausedAt = page.Form->LastFrameTime() / 100.0;
      page.DrawOnce = false;
    }
    page.Form->ProcessMessages();
    return !page.Form->QuitRequested;
  }
  if (!page.Bench) {
    page.Form->DrawFrame();
    if (page.Sync) page.Sync->HoldTheEnd(*page.Form);
    page.Form->ProcessMessages();
    if (page.Sync) page.Sync->Poll(*page.Form);
    return !page.Form->QuitRequested;
  }
  if (!std::isnan(page.Presented.LastCallbackMs))
    page.Bench->Add(page.Presented.TakeGap(nowMs), page.Presented.AtSeconds);
  if (page.Form->QuitRequested) return false;
  const double at = page.Form->Device->Timing->DemoTime() / 100.0;
  page.Form->DrawFrame();
  page.Form->ProcessMessages();
  page.Presented.Drew(nowMs, at);
  return true;
}

// One floor frame, the first WarmupFrames of them untimed; false once kBenchFloorFrames are timed.
bool FloorStep(double nowMs) {
  TPage& page = *gPage;
  TFloorRun& run = *page.FloorRun;
  if (!run.Floor->Ready()) return false;
  if (!std::isnan(page.Presented.LastCallbackMs)) {
    const double gap = page.Presented.TakeGap(nowMs);
    if (run.Drawn > TFeedbackFloor::WarmupFrames) {
      run.SumMs += gap;
      ++run.Timed;
    }
  }
  if (run.Timed >= kBenchFloorFrames) return false;
  run.Floor->DrawFrame();
  ++run.Drawn;
  page.Presented.Drew(nowMs, NAN);
  return true;
}

EM_BOOL OnAnimationFrame(double nowMs, void*) {
  TPage& page = *gPage;
  if (!page.FloorRun) {
    if (DemoStep(nowMs)) return EM_TRUE;
    if (!page.Bench) {
      Finish("");
      return EM_FALSE;
    }
    page.FloorRun.emplace();
    page.FloorRun->Floor = std::make_unique<TFeedbackFloor>(*page.Form->Device);
  }
  if (FloorStep(nowMs)) return EM_TRUE;
  const TFloorRun& run = *page.FloorRun;
  const double floorMs = run.Timed > 0 ? run.SumMs / run.Timed : NAN;
  Finish(FloorFields(floorMs, page.Bench->Summary().MeanMs));
  return EM_FALSE;
}

TRunSettings Settings(const TCommandLine& o, const WsWindow& window, const TDemoDescription& demo,
                      std::string& warnings) {
  TRunSettings s;
  s.Windowed = o.Width.has_value() || PageDrawSize(0) > 0;  // a size of the URL's or the page's: kept
  window.GetClientSize(&s.WindowWidth, &s.WindowHeight);
  s.DataFolder = "/data";
  s.Demo = demo;
  if (std::filesystem::exists(kPageDemoFile)) s.DemoFile = kPageDemoFile;
  s.StartSeconds = o.StartSeconds;
  s.ToSeconds = o.ToSeconds;
  s.EndSeconds = std::min(s.Demo.EndTime / 100.0, o.ToSeconds.value_or(INFINITY));
  if (o.Offline()) s.OfflineFps = o.FramesPerSecond();
  // As natively: the browser builds its drawing code for a new state at its first draw
  // (SwiftShader behind ANGLE: up to seconds), so the unseen frames take that before the first.
  s.Rehearse = true;
  s.PictureAspect = o.Aspect.value_or(0.0);
  s.Warning = [&warnings](const std::string& message) {
    std::fprintf(stderr, "duskwave: warning: %s\n", message.c_str());
    warnings += message + "\n";
  };
  return s;
}

}  // namespace

// Called by the page before it loads anything: what the URL asks for.
extern "C" EMSCRIPTEN_KEEPALIVE int DuskwavePageMode() {
  TCommandLine options;
  return ReadPageOptions(options);
}

int main() {
  static TPage page;
  gPage = &page;
  if (ReadPageOptions(page.Options, &page.SyncUrl) == pmStop) return 2;
  std::string error;
  TCommandLine& o = page.Options;
  GlSelectRenderer(GlRenderer::Gles2);
  SetDemoRandomSeed(o.Offline() ? std::optional<uint32_t>(OfflineRandomSeed) : std::nullopt);
  WsWindowOptions w;
  w.Title = "duskwave";
  w.Windowed = o.Width.has_value();
  w.Width = o.Width.value_or(640);
  w.Height = o.Height.value_or(480);
  if (!o.Width && PageDrawSize(0) > 0 && PageDrawSize(1) > 0) {
    w.Windowed = true;
    w.Width = PageDrawSize(0);
    w.Height = PageDrawSize(1);
  }
  page.Window = WsWindow::Create(w, error);
  RegisterScheduleClasses(page.Registry);
  // A demo file in the package plays with its assets beside it, as --demo does. They
  // were checked when the page was packed, with the native decoders; what the package
  // holds in their place (fonts as glyph files, soundtracks' decoded samples beside them)
  // is not what the reader's checks of a file's content take.
  TDemoDescription demo = BuiltInDemo();
  if (std::filesystem::exists(kPageDemoFile) &&
      !ReadDemoFile(kPageDemoFile, page.Registry, {.AssetFolder = "/data", .CheckAssets = false}, demo, error)) {
    SayCannotStart(error);
    return 1;
  }
  TRunSettings settings = Settings(o, *page.Window, demo, page.Warnings);
  if (!page.SyncUrl.empty()) {
    if (!(page.Sync = TPageSync::Start(page.SyncUrl, settings, error))) {
      SayCannotStart(error);
      return 1;
    }
    settings.Tracks = page.Sync->Tracks();
  }
  auto makeSoundtrack = [&](const T3dTiming& clock, const std::string& fileName) -> std::unique_ptr<TSoundtrack> {
    if (settings.OfflineFps || fileName.empty()) return MakeClockSoundtrack(clock);
    return MakePlayerSoundtrack(clock, settings.StartSeconds, settings.EndSeconds, std::cerr, fileName);
  };
  page.Form = std::make_unique<TfrmMain>(page.Window.get(), page.Registry, settings, makeSoundtrack);
  try {
    if (!page.Form->InitDemo(error)) {
      SayCannotStart(error);
      return 1;
    }
  } catch (const std::exception& e) {
    SayCannotStart(e.what());
    return 1;
  }
  if (!page.Warnings.empty()) PageSay(page.Warnings.c_str());
  if (o.Bench) {
    page.Bench.emplace(kBenchWarmupFrames, PresentedFrameBudgetMs);
    char* renderer = PageWebGlRenderer();  // which WebGL the figures are of
    std::printf("duskwave: WebGL renderer: %s\n", renderer);
    std::free(renderer);
  }
  page.Window->Show();
  page.Running = true;
  emscripten_request_animation_frame_loop(&OnAnimationFrame, nullptr);
  return 0;
}

// The page's keys while the demo plays live: Space pauses and resumes, the arrows seek.
extern "C" EMSCRIPTEN_KEEPALIVE void DuskwavePause() {
  if (!gPage || !gPage->Running || gPage->Options.Offline()) return;
  TPage& page = *gPage;
  if (!page.Paused) {
    page.Paused = true;
    page.PausedAt = page.Form->LastFrameTime() / 100.0;
    page.Form->RunSoundtrack().Pause();
  } else {
    page.Paused = false;
    page.Form->PlayMusicFrom(page.PausedAt);
  }
}

extern "C" EMSCRIPTEN_KEEPALIVE void DuskwaveSeek(double seconds) {
  if (!gPage || !gPage->Running || gPage->Options.Offline()) return;
  TPage& page = *gPage;
  const double from = page.Paused ? page.PausedAt : page.Form->LastFrameTime() / 100.0;
  const double at = page.Form->JumpTo(from + seconds, !page.Paused);
  if (page.Paused) page.PausedAt = at, page.DrawOnce = true;
}

// After a live run's end: the demo again from the run's start. False when its parts are
// gone (stopped with Escape: the page loads itself again instead).
extern "C" EMSCRIPTEN_KEEPALIVE int DuskwaveReplay() {
  if (!gPage || gPage->Running || gPage->Ended || gPage->Options.Offline()) return 0;
  TPage& page = *gPage;
  page.Paused = page.DrawOnce = false;
  page.Form->QuitRequested = false;
  page.Form->JumpTo(page.Options.StartSeconds, true);
  PageSay("");
  page.Running = true;
  emscripten_request_animation_frame_loop(&OnAnimationFrame, nullptr);
  return 1;
}
