// Where a frame of the demo spends its time: the real schedule (every part in its slot,
// with its links) runs frame after frame as the runner runs it, on the headless
// context (llvmpipe without a GPU), at 60 frames per second of demo time.
//
//   Frame/<stretch>/<size>   the whole frame in a stretch of the timeline, as --bench
//                            measures it (one glFinish at the end of each frame)
//   Part/<slot>:<class>/<size>
//                            one part's share: every active part runs, each Before and
//                            Draw is fenced with glFinish, and only this part's two calls
//                            count. The first warp's Before includes the parts it redraws
//                            off-screen (strand, sun, palms, credits); the second's, the kub.
//
//   Jump/<seconds>/<size>    a jump to that moment as the runner makes it: the timeline
//                            replayed from 0 at 25 frames per second, as in a live run
//                            (the last 16 s painting the warps' pictures again), then the
//                            frame drawn
//
// Each benchmark draws up to 300 frames spread evenly over its stretch (the clock still
// steps one 60th of a second per frame, so parts that move by the frame time move
// slower than in the demo; the cost is what is measured). Sizes: 0 for 640x480, 1 for
// 1280x720. Needs the generated data (DUSKWAVE_DATA, else ./data). Times are wall-clock
// per frame; the CPU column is the main thread's alone. On a shared machine compare runs
// made close together, and run each twice.
//
//   DUSKWAVE_DATA=build/data build/bench/timeline_bench --benchmark_filter='/0/'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "device/opengl_device.h"
#include "demo/demo_description.h"
#include "parts/demo_frame.h"
#include "parts/demo_random.h"
#include "parts/demo_replay.h"
#include "parts/schedule.h"
#include "platform/counter.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Fps = 60;

// The whole demo set up once per size: device, main context and every scheduled part.
struct Stage {
  int Width = 0, Height = 0;
  std::unique_ptr<WsWindow> Window;
  ManualCounter Counter{Fps};
  std::unique_ptr<T3dOpenGLDevice> Device;
  T3dContext* Main = nullptr;
  TPartRegistry Registry;
  TDemoParts Slots;
  std::string Error;

  Stage(int width, int height, const std::string& dataFolder) : Width(width), Height(height) {
    Window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = width, .Height = height}, Error);
    if (!Window) return;
    Device = std::make_unique<T3dOpenGLDevice>(&Counter);
    Main = Device->CreateContext(Window.get(), ckWindow, {.Width = width, .Height = height, .ColorBits = 32, .DepthBits = 24, .ShareLists = true});
    if (!Main) {
      Error = Device->LastError();
      return;
    }
    Device->SetContext(Main);
    Device->Timing->Reset();
    TDemoSetup setup;
    setup.Device = Device.get();
    setup.Request = {.Width = width, .Height = height, .ColorBits = 32, .DepthBits = 24, .ShareLists = true};
    setup.DataFolder = dataFolder;
    SetDemoRandomSeed(OfflineRandomSeed);
    RegisterScheduleClasses(Registry);
    try {
      Slots = CreateDemoParts(Registry, BuiltInDemo(), setup);
    } catch (const std::exception& e) {
      Error = e.what();
      return;
    }
  }

  // One frame at demo time t (centiseconds), as the runner draws it. `hook` runs every
  // part call (a benchmark times it there); the frame ends with Present, which steps the
  // clock by one frame so parts that move by the frame time move as they do in the demo.
  void DrawFrame(double t, const TPartCallHook& hook = {}) {
    Device->Timing->Seek(t / 100.0);
    DrawDemoFrame(*Device, Main, Slots.Parts, t, hook);
    Counter.Advance(1);
    Device->Present();
  }
};

Stage* GetStage(int size, std::string& error) {
  static std::map<int, std::unique_ptr<Stage>> stages;
  auto& stage = stages[size];
  if (!stage) {
    const char* data = std::getenv("DUSKWAVE_DATA");
    const std::string dir = data ? data : "data";
    if (!std::filesystem::exists(std::filesystem::path(dir) / "duskwave.mp3")) {
      error = "no generated data in " + dir + " (set DUSKWAVE_DATA)";
      return nullptr;
    }
    stage = size == 1 ? std::make_unique<Stage>(1280, 720, dir) : std::make_unique<Stage>(640, 480, dir);
  }
  error = stage->Error;
  return error.empty() ? stage.get() : nullptr;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// At most this many frames are measured per benchmark, spread evenly over its stretch
// of the timeline, so a long stretch is sampled from end to end in reasonable time.
constexpr int MaxFrames = 300;

double Clipped(double to) { return std::min(to, DemoEndTime); }

int FrameCount(double from, double to) {
  return std::max(1, std::min(MaxFrames, static_cast<int>((Clipped(to) - from) * Fps / 100.0)));
}

// Demo times (centiseconds) from `from` towards `to`, `count` of them evenly spaced.
class TFrameTimes {
 public:
  TFrameTimes(double from, double to, int count)
      : from_(from), step_((Clipped(to) - from) / count), count_(count) {}
  double Next() { return from_ + step_ * static_cast<double>(i_++ % count_); }

 private:
  double from_, step_;
  int count_;
  int i_ = 0;
};

void BM_Frame(benchmark::State& state, double from, double to) {
  std::string error;
  Stage* stage = GetStage(static_cast<int>(state.range(0)), error);
  if (!stage) return state.SkipWithError(error.c_str());
  state.SetLabel(std::to_string(stage->Width) + "x" + std::to_string(stage->Height));
  TFrameTimes times(from, to, FrameCount(from, to));
  for (auto _ : state) {
    const double t = times.Next();
    gl->Finish();
    const Clock::time_point start = Clock::now();
    stage->DrawFrame(t);
    gl->Finish();
    state.SetIterationTime(Seconds(Clock::now() - start));
  }
}

void BM_Part(benchmark::State& state, int slot, double from, double to) {
  std::string error;
  Stage* stage = GetStage(static_cast<int>(state.range(0)), error);
  if (!stage) return state.SkipWithError(error.c_str());
  if (!stage->Slots.Parts[slot]) return state.SkipWithError("this slot's class is not registered");
  state.SetLabel(std::to_string(stage->Width) + "x" + std::to_string(stage->Height));
  TFrameTimes times(from + 0.5, to, FrameCount(from + 0.5, to));
  for (auto _ : state) {
    double spent = 0;
    auto fenced = [&](int s, const std::function<void()>& call) {
      gl->Finish();
      const Clock::time_point start = Clock::now();
      call();
      gl->Finish();
      if (s == slot) spent += Seconds(Clock::now() - start);
    };
    stage->DrawFrame(times.Next(), fenced);
    state.SetIterationTime(spent);
  }
}

void BM_Jump(benchmark::State& state, double seconds) {
  std::string error;
  Stage* stage = GetStage(static_cast<int>(state.range(0)), error);
  if (!stage) return state.SkipWithError(error.c_str());
  state.SetLabel(std::to_string(stage->Width) + "x" + std::to_string(stage->Height));
  for (auto _ : state) {
    gl->Finish();
    const Clock::time_point start = Clock::now();
    const TReplayFrame frame = ReplayDemoUpTo(*stage->Device, stage->Main, stage->Slots.Parts, seconds, LiveReplayFps);
    stage->Device->Timing->SeekFrame(frame.Seconds, frame.LastFrameSeconds);
    DrawDemoFrame(*stage->Device, stage->Main, stage->Slots.Parts, stage->Device->Timing->DemoTime());
    gl->Finish();
    state.SetIterationTime(Seconds(Clock::now() - start));
  }
}

// Stretches of the timeline with the same set of parts on screen (seconds).
struct TStretch {
  const char* Name;
  double From, To;
};
constexpr std::array<TStretch, 6> Stretches = {{
    {"opening", 0.5, 10},      // black, plastic title, chrome titles, the first warp
    {"beach", 10, 40},         // strand, sun, palms, hula, logo, chrome titles
    {"brass", 40, 49},         // + trumpets
    {"credits", 49, 59},       // + credits, drawn twice
    {"kub", 72.7, 108},        // the second warp, its glow quads and the kub
    {"ending", 108, 115},      // the second warp alone
}};

void RegisterAll() {
  for (const TStretch& s : Stretches)
    benchmark::RegisterBenchmark((std::string("Frame/") + s.Name).c_str(), BM_Frame, s.From * 100, s.To * 100)
        ->Arg(0)->Arg(1)->Iterations(FrameCount(s.From * 100, s.To * 100))->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  // Inside the first warp with the credits, at its end, inside the second warp, the end.
  for (double seconds : {56.0, 72.0, 100.0, 114.9})
    benchmark::RegisterBenchmark(("Jump/" + std::to_string(int(seconds))).c_str(), BM_Jump, seconds)
        ->Arg(0)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
  for (const TScheduleEntry& e : Schedule) {
    const std::string name = "Part/" + std::to_string(e.Slot) + ":" + e.ClassName;
    benchmark::RegisterBenchmark(name.c_str(), BM_Part, e.Slot, e.StartTime, e.EndTime)
        ->Arg(0)->Arg(1)->Iterations(FrameCount(e.StartTime + 0.5, e.EndTime))->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
