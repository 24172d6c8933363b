// How long a jump or an edit takes to show in development mode: from the key (or the
// demo read anew) to its frame drawn and finished (as it is handed to Present), at 640x480, on the real demo and its
// assets, offline at 25 frames per second so every run replays the same frames.
//
//   Jump/plain        the replay from 0 that a jump makes without checkpoints (the last
//                     16 s painting the warps' pictures again)
//   Jump/checkpoints  the same jumps after the demo was played through once under --dev,
//                     keeping its checkpoints: each replays a second at most
//   Edit/checkpoints  the demo read anew with one part changed (the hula dancer's height,
//                     a part of its own: the checkpoints stay), after the same
//                     play-through: the parts made again, then the jump to the moment
//   Edit/warp         the same with the first warp's decay changed: its trails change
//                     from its start, so the frame at once is the edit's quick picture
//                     (the last second replayed with the new decay from a checkpoint of
//                     before the edit); exact_*_ms: from the edit to the exact picture on
//                     screen, the history replayed by the filler a slice a frame
//   FirstJump/plain   a session's first jump, into a stretch not played, after 3 s of a
//   FirstJump/filled_3s, filled_6s   pause on the first frame without the filler of idle
//                     time, and after 3 s and 6 s of it (12 moments, a session each;
//                     filled_to_s: the latest checkpoint then, median)
//
// Jump/checkpoints also reports the checkpoints' memory after the play-through
// (checkpoint_MiB) and what keeping one adds to its frame on average (keep_ms).
// Each reports, over 40 moments spread over the demo (a fixed sequence), the median, the
// 90th percentile and the longest time in milliseconds (p50_ms, p90_ms, max_ms); the
// target is a p90 of 100 ms with two cores (taskset -c 2,3). The play-through takes about
// a minute before the first figure. Needs DUSKWAVE_DATA=build/data.
//
//   DUSKWAVE_DATA=build/data taskset -c 2,3 build/bench/jump_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/dev/dev_checkpoints.h"
#include "app/dev/dev_mode.h"
#include "app/main_window.h"
#include "app/soundtrack.h"
#include "demo/demo_description.h"
#include "device/opengl_device.h"
#include "parts/demo_random.h"
#include "parts/schedule.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640, kHeight = 480, kMoments = 40;

std::string DataFolder() {
  const char* dir = std::getenv("DUSKWAVE_DATA");
  return dir ? dir : "";
}

// The moments jumped to: spread over the demo, in an order that goes back and forth.
std::vector<double> Moments() {
  std::mt19937 random(33);
  std::uniform_real_distribution<double> within(0.5, 114.5);
  std::vector<double> moments(kMoments);
  for (double& m : moments) m = std::round(within(random) * 25.0) / 25.0;
  return moments;
}

struct TStage {
  TPartRegistry Registry;
  std::unique_ptr<WsWindow> Window;
  std::unique_ptr<TfrmMain> Form;
};

std::unique_ptr<TStage> StartForm(bool dev, std::string& error) {
  auto stage = std::make_unique<TStage>();
  RegisterScheduleClasses(stage->Registry);
  stage->Window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = kWidth, .Height = kHeight}, error);
  if (!stage->Window) return nullptr;
  TRunSettings settings;
  settings.Windowed = true;
  settings.WindowWidth = kWidth;
  settings.WindowHeight = kHeight;
  settings.DataFolder = DataFolder();
  settings.OfflineFps = 25;
  settings.Dev = dev;
  stage->Form = std::make_unique<TfrmMain>(stage->Window.get(), stage->Registry, settings,
                                           [](const T3dTiming& clock, const std::string&) { return MakeClockSoundtrack(clock); });
  if (!stage->Form->InitDemo(error)) return nullptr;
  return stage;
}

// The whole demo played once, as a maker watching it does: the checkpoints are kept.
// Returns how much longer, in milliseconds on average, a frame that kept one took.
double PlayThrough(TfrmMain& form) {
  double keeping = 0, plain = 0;
  int kept = 0, others = 0;
  while (!form.QuitRequested) {
    const size_t before = form.Checkpoints() ? form.Checkpoints()->Store().All().size() : 0;
    gl->Finish();
    const Clock::time_point start = Clock::now();
    form.DrawFrame();
    gl->Finish();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const bool keeps = form.Checkpoints() && form.Checkpoints()->Store().All().size() > before;
    (keeps ? keeping : plain) += ms;
    ++(keeps ? kept : others);
  }
  form.QuitRequested = false;
  return kept && others ? keeping / kept - plain / others : 0;
}

void Report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p90_ms"] = at(0.9);
  state.counters["max_ms"] = ms.back();
}

// Milliseconds from `act` to its frame drawn and finished, as it goes to the screen
// (what development mode does after Present, the filler's slice, is not counted).
double TimeToFrame(TfrmMain& form, const std::function<void()>& act) {
  gl->Finish();
  const Clock::time_point start = Clock::now();
  Clock::time_point drawn = start;
  form.OnFrameDrawn = [&drawn] {
    gl->Finish();
    drawn = Clock::now();
  };
  act();
  form.DrawFrame();
  form.OnFrameDrawn = {};
  return std::chrono::duration<double, std::milli>(drawn - start).count();
}

void BM_Jump(benchmark::State& state, bool checkpoints) {
  if (DataFolder().empty()) return state.SkipWithError("set DUSKWAVE_DATA to the data folder");
  SetDemoRandomSeed(0x5EED);
  std::string error;
  std::unique_ptr<TStage> stage = StartForm(checkpoints, error);
  if (!stage) return state.SkipWithError(error.c_str());
  TfrmMain& form = *stage->Form;
  const double keepMs = checkpoints ? PlayThrough(form) : 0;
  for (auto _ : state) {
    std::vector<double> ms;
    for (double moment : Moments()) ms.push_back(TimeToFrame(form, [&] { form.JumpTo(moment, false); }));
    Report(state, ms);
  }
  if (form.Checkpoints()) {
    state.counters["checkpoint_MiB"] = double(form.Checkpoints()->Store().Bytes()) / (1 << 20);
    state.counters["keep_ms"] = keepMs;  // what keeping a checkpoint adds to its frame
  }
  SetDemoRandomSeed(std::nullopt);
}

// The first jump of a session into a stretch not played: the form started at 0 and
// paused on its first frame, then held frames for `idleSeconds` of wall-clock time (the
// filler of idle time at work, or not), then one jump. A fresh session per moment.
constexpr int kFirstJumps = 12;

void BM_FirstJump(benchmark::State& state, bool filling, double idleSeconds) {
  if (DataFolder().empty()) return state.SkipWithError("set DUSKWAVE_DATA to the data folder");
  std::vector<double> ms, covered;
  for (auto _ : state) {
    const std::vector<double> moments = Moments();
    for (int i = 0; i < kFirstJumps; ++i) {
      SetDemoRandomSeed(0x5EED);
      std::string error;
      std::unique_ptr<TStage> stage = StartForm(true, error);
      if (!stage) return state.SkipWithError(error.c_str());
      TfrmMain& form = *stage->Form;
      form.Checkpoints()->Filling = filling;
      form.DrawFrame();
      form.Dev().TogglePause();
      const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(idleSeconds));
      while (Clock::now() < until) form.DrawFrame();
      const auto& all = form.Checkpoints()->Store().All();
      covered.push_back(all.empty() ? 0 : all.back().Seconds);
      ms.push_back(TimeToFrame(form, [&] { form.Dev().JumpTo(moments[size_t(i)]); }));
      form.FinishDemo();
    }
  }
  Report(state, ms);
  std::sort(covered.begin(), covered.end());
  state.counters["filled_to_s"] = covered[covered.size() / 2];  // the latest checkpoint after the idle time, median
  SetDemoRandomSeed(std::nullopt);
}

void BM_Edit(benchmark::State& state, const char* kind, const char* name, TParamSetting value) {
  if (DataFolder().empty()) return state.SkipWithError("set DUSKWAVE_DATA to the data folder");
  SetDemoRandomSeed(0x5EED);
  std::string error;
  std::unique_ptr<TStage> stage = StartForm(true, error);
  if (!stage) return state.SkipWithError(error.c_str());
  TfrmMain& form = *stage->Form;
  PlayThrough(form);
  const TDemoDescription original = form.Settings().Demo;
  for (auto _ : state) {
    std::vector<double> ms, exactMs;
    int n = 0;
    for (double moment : Moments()) {
      form.JumpTo(moment, false);
      form.DrawFrame();
      // Every other edit puts the value back: each is a change.
      TDemoDescription edited = original;
      if (++n % 2)
        for (TPartDescription& part : edited.Parts)
          if (part.Kind == kind) part.Settings.push_back({name, value});
      const Clock::time_point edit = Clock::now();
      ms.push_back(TimeToFrame(form, [&] {
        std::string why;
        const double now = form.Device->Timing->DemoTime() / 100.0;
        if (!form.ReplaceDemo(edited, why)) state.SkipWithError(why.c_str());
        form.Dev().JumpTo(now);
      }));
      // The exact picture: the frames go on (the run plays) until the filler has
      // replayed the history and the form jumped there again; then its frame.
      while (form.Checkpoints()->Inexact()) form.DrawFrame();
      form.DrawFrame();
      gl->Finish();
      exactMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - edit).count());
    }
    Report(state, ms);
    std::sort(exactMs.begin(), exactMs.end());
    state.counters["exact_p50_ms"] = exactMs[exactMs.size() / 2];
    state.counters["exact_p90_ms"] = exactMs[std::min(exactMs.size() - 1, size_t(0.9 * double(exactMs.size())))];
    state.counters["exact_max_ms"] = exactMs.back();
  }
  SetDemoRandomSeed(std::nullopt);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Jump, plain, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Jump, checkpoints, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstJump, plain, false, 3.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstJump, filled_3s, true, 3.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstJump, filled_6s, true, 6.0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Edit, checkpoints, "THula", "height", TParamVector{5.0})
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Edit, warp, "T8x8Clear", "decay", TParamVector{0.98})->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
