// The floor of a feedback frame on the headless context (llvmpipe without a GPU): the
// passes TFeedbackFloor draws (a 256x256 off-screen clear, textured quad and copy, then
// on screen two clears and one full-screen additive textured quad, and glFinish) and
// nothing else. The demo's frames cannot cost less than this; --bench prints the same
// figure beside the demo's mean. Sizes are the argument: 0 for 640x480, 1 for 1280x720.
// Needs no data. On a shared machine compare runs made close together.
//
//   build/bench/floor_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "device/opengl_device.h"
#include "parts/feedback_floor.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"

namespace {

// A headless window, its device and main context, and the floor's texture, per size.
struct Stage {
  int Width = 0, Height = 0;
  std::unique_ptr<WsWindow> Window;
  std::unique_ptr<T3dOpenGLDevice> Device;
  std::unique_ptr<TFeedbackFloor> Floor;
  std::string Error;

  Stage(int width, int height) : Width(width), Height(height) {
    Window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = width, .Height = height}, Error);
    if (!Window) return;
    Device = std::make_unique<T3dOpenGLDevice>();
    T3dContext* main = Device->CreateContext(
        Window.get(), ckWindow, {.Width = width, .Height = height, .ColorBits = 32, .DepthBits = 24, .ShareLists = true});
    if (!main) {
      Error = Device->LastError();
      return;
    }
    Device->SetContext(main);
    Floor = std::make_unique<TFeedbackFloor>(*Device);
    if (!Floor->Ready()) Error = "no off-screen render target";
  }
};

Stage* GetStage(int size, std::string& error) {
  static std::map<int, std::unique_ptr<Stage>> stages;
  auto& stage = stages[size];
  if (!stage) stage = size == 1 ? std::make_unique<Stage>(1280, 720) : std::make_unique<Stage>(640, 480);
  error = stage->Error;
  return error.empty() ? stage.get() : nullptr;
}

void BM_FeedbackFloor(benchmark::State& state) {
  std::string error;
  Stage* stage = GetStage(static_cast<int>(state.range(0)), error);
  if (!stage) return state.SkipWithError(error.c_str());
  state.SetLabel(std::to_string(stage->Width) + "x" + std::to_string(stage->Height));
  for (int i = 0; i < TFeedbackFloor::WarmupFrames; ++i) stage->Floor->DrawFrame();
  for (auto _ : state) {
    gl->Finish();
    const auto start = std::chrono::steady_clock::now();
    stage->Floor->DrawFrame();  // ends with glFinish
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_FeedbackFloor)->Arg(0)->Arg(1)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
