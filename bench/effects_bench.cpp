// Frame cost of each scene effect on the headless context (llvmpipe without a GPU):
// one iteration is the part's work in one frame followed by glFinish, so the time
// includes the rasterisation. The "frame set-up" case is the runner's clear and
// matrices alone, the floor every part's figure includes. Sizes are the argument:
// 0 for 640x480, 1 for 1280x720. Needs the generated data (DUSKWAVE_DATA, else
// ./data). Both wall-clock time and the CPU time of all threads are reported: the
// rasteriser runs on threads of its own, and on a shared machine the CPU time is the
// steadier figure.
//
//   DUSKWAVE_DATA=build/data build/bench/effects_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "device/opengl_device.h"
#include "parts/demo_frame.h"
#include "parts/fade_overlays.h"
#include "parts/feedback_warp.h"
#include "parts/palm.h"
#include "parts/strand.h"
#include "parts/sun.h"
#include "platform/counter.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"

namespace {

struct Stage {
  int Width, Height;
  std::unique_ptr<WsWindow> Window;
  std::unique_ptr<T3dOpenGLDevice> Device;
  T3dContext* Main = nullptr;
  TDemoSetup Setup;
  std::string Error;

  Stage(int width, int height) : Width(width), Height(height) {
    const char* data = std::getenv("DUSKWAVE_DATA");
    const std::string dir = data ? data : "data";
    if (!std::filesystem::exists(std::filesystem::path(dir) / "tst.jpg")) {
      Error = "no generated data in " + dir + " (set DUSKWAVE_DATA)";
      return;
    }
    Window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = width, .Height = height}, Error);
    if (!Window) return;
    Device = std::make_unique<T3dOpenGLDevice>();
    Main = Device->CreateContext(Window.get(), ckWindow, {.Width = width, .Height = height, .ColorBits = 32, .DepthBits = 24, .ShareLists = true});
    if (!Main) {
      Error = Device->LastError();
      return;
    }
    Device->SetContext(Main);
    SetUpFrame(2000);
    Setup.Device = Device.get();
    Setup.DataFolder = dir;
  }

  void SetTime(double t) { Device->Timing->Seek(t / 100.0); }
  void SetUpFrame(double t) {
    SetTime(t);
    SetUpMainContext(*Device, Main, t);
  }
};

// Runs `frame(t)` once per iteration after the runner's set-up, at advancing times.
void RunFrames(benchmark::State& state, const std::function<void(Stage&)>& init,
               const std::function<void(Stage&, double)>& frame) {
  const bool wide = state.range(0) == 1;
  Stage stage(wide ? 1280 : 640, wide ? 720 : 480);
  if (!stage.Error.empty()) {
    state.SkipWithError(stage.Error.c_str());
    return;
  }
  state.SetLabel(wide ? "1280x720" : "640x480");
  init(stage);
  double t = 4000;
  for (auto _ : state) {
    t += 1.6;
    frame(stage, t);
    gl->Finish();
  }
}

void BM_FrameSetUp(benchmark::State& state) {
  RunFrames(state, [](Stage&) {}, [](Stage& s, double t) { s.SetUpFrame(t); });
}


// The two passes of the first warp separately, its strand link present (so no glow
// quads) but outside its window (so the strand's own cost is not included).
void BM_WarpOffScreenPass(benchmark::State& state) {
  T8x8Clear warp;
  TDemoPart idle;
  RunFrames(
      state, [&](Stage& s) { warp.Init(s.Setup); warp.SetLink(0, &idle); },
      [&](Stage& s, double t) {
        s.SetTime(t);
        warp.Before();
        s.Device->SetContext(s.Main);
      });
}

void BM_WarpOnScreenPass(benchmark::State& state) {
  T8x8Clear warp;
  TDemoPart idle;
  RunFrames(
      state, [&](Stage& s) { warp.Init(s.Setup); warp.SetLink(0, &idle); },
      [&](Stage& s, double t) {
        s.SetUpFrame(t);
        warp.Draw();
      });
}

void BM_WarpWithStrandSunPalms(benchmark::State& state) {
  T8x8Clear warp;
  TStrand strand;
  TSun sun;
  TPalm palm;
  RunFrames(
      state,
      [&](Stage& s) {
        for (TDemoPart* part : std::initializer_list<TDemoPart*>{&warp, &strand, &sun, &palm}) {
          part->Init(s.Setup);
          part->StartTime = 0;
          part->EndTime = SecondHalfTime;
        }
        sun.TimeOrigin = 3000;
        palm.TimeOrigin = 2276;
        warp.SetLink(0, &strand);
        warp.SetLink(1, &sun);
        warp.SetLink(2, &palm);
      },
      [&](Stage& s, double t) {
        s.SetTime(t);
        warp.Before();
        s.SetUpFrame(t);
        for (TDemoPart* part : std::initializer_list<TDemoPart*>{&warp, &strand, &sun, &palm}) part->Draw();
      });
}

// One part's Draw on top of the frame set-up.
template <class T>
void BM_PartDraw(benchmark::State& state, double timeOrigin) {
  T part;
  RunFrames(
      state,
      [&](Stage& s) {
        part.Init(s.Setup);
        part.TimeOrigin = timeOrigin;
      },
      [&](Stage& s, double t) {
        s.SetUpFrame(t);
        part.Draw();
      });
}

// The warp as the second half uses it: no primary overlay, so its glow quads (full
// brightness here) are drawn in both passes.
void BM_WarpWithGlowQuads(benchmark::State& state) {
  T8x8Clear warp;
  RunFrames(
      state, [&](Stage& s) { warp.Init(s.Setup); },
      [&](Stage& s, double t) {
        s.SetTime(t);
        warp.Before();
        s.SetUpFrame(t);
        warp.Draw();
      });
}

void BM_StrandDraw(benchmark::State& state) { BM_PartDraw<TStrand>(state, 0); }
void BM_SunDraw(benchmark::State& state) { BM_PartDraw<TSun>(state, 3000); }
void BM_PalmDraw(benchmark::State& state) { BM_PartDraw<TPalm>(state, 2276); }
void BM_FadeOverlayDraw(benchmark::State& state) { BM_PartDraw<TBB>(state, 5000); }

// Both sizes; wall-clock time, and the CPU time of every thread of the process.
#define EFFECT_BENCHMARK(fn) \
  BENCHMARK(fn)->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)

EFFECT_BENCHMARK(BM_FrameSetUp);
EFFECT_BENCHMARK(BM_WarpOffScreenPass);
EFFECT_BENCHMARK(BM_WarpOnScreenPass);
EFFECT_BENCHMARK(BM_WarpWithGlowQuads);
EFFECT_BENCHMARK(BM_WarpWithStrandSunPalms);
EFFECT_BENCHMARK(BM_StrandDraw);
EFFECT_BENCHMARK(BM_SunDraw);
EFFECT_BENCHMARK(BM_PalmDraw);
EFFECT_BENCHMARK(BM_FadeOverlayDraw);

}  // namespace

BENCHMARK_MAIN();
