// Demo files: how long reading one takes, and how long a saved change takes to show.
//
//   ReadThousandParts  a demo file of 1,000 parts (images, models and fades, half of them
//                      with keys), read and checked whole, its assets' existence
//                      included. Target: at most 50 ms.
//   ReloadExample      the README's example (an image and a model) playing at 640x480,
//                      offline at 25 frames per second; the file saved again and read
//                      anew at 10 s: parts made again, the timeline replayed to the moment
//                      and that frame drawn. Target: the change shows within half a
//                      second of the write (the file watch waits 0.3 s for the writes to
//                      settle, so the reload itself has 0.2 s).
// Both need DUSKWAVE_DATA=build/data (the trumpet model and a picture from it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <string>

#include "app/dev/dev_mode.h"
#include "app/main_window.h"
#include "app/soundtrack.h"
#include "demo/demo_file.h"
#include "platform/window_system.h"

namespace fs = std::filesystem;

namespace {

std::string DataFolder() {
  const char* dir = std::getenv("DUSKWAVE_DATA");
  return dir ? dir : "";
}

// A folder with the example's files: the trumpet as ship.y3d, chrome.jpg as sky.png's
// stand-in picture (any picture does).
fs::path ExampleFolder() {
  static const fs::path folder = [] {
    const fs::path dir = fs::temp_directory_path() / ("dw_demo_file_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(DataFolder()) / "trumpet.y3d", dir / "ship.y3d", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(DataFolder()) / "chrome.jpg", dir / "sky.jpg", fs::copy_options::overwrite_existing);
    return dir;
  }();
  return folder;
}

constexpr const char* kExample = R"(
[demo]
end = 20.0
background = [0.0, 0.0, 0.1]
[[part]]
id = "sky"
kind = "image"
start = 0.0
end = 20.0
file = "sky.jpg"
opacity = { keys = [[0.0, 0.0, "smooth"], [2.0, 1.0]] }
[[part]]
id = "ship"
kind = "model"
start = 1.0
end = 12.0
file = "ship.y3d"
position = { keys = [[0.0, [-20.0, 0.0, 0.0], "linear"], [10.0, [20.0, 0.0, 0.0]]] }
rotation = [0.0, 30.0, 0.0]
)";

std::string ThousandParts() {
  std::string text = "[demo]\nend = 100.0\n";
  for (int i = 0; i < 1000; ++i) {
    const char* kind = i % 3 == 0 ? "image" : i % 3 == 1 ? "model" : "fade";
    text += "[[part]]\nid = \"p" + std::to_string(i) + "\"\nkind = \"" + kind + "\"\nstart = " +
            std::to_string(i % 90) + ".5\nend = " + std::to_string(i % 90 + 5) + ".0\n";
    if (i % 3 == 0) text += "file = \"sky.jpg\"\nrect = [0.0, 0.5, 1.0, 0.5]\n";
    if (i % 3 == 1) text += "file = \"ship.y3d\"\nrotation = [0.0, 30.0, 0.0]\n";
    if (i % 2 == 0) text += "opacity = { keys = [[0.0, 0.0, \"smooth\"], [2.0, 1.0, \"linear\"], [4.0, 0.0]] }\n";
    if (i % 3 == 1 && i % 2 == 0) text.erase(text.rfind("opacity"));  // models have no opacity
  }
  return text;
}

void BM_ReadThousandParts(benchmark::State& state) {
  if (DataFolder().empty()) return state.SkipWithError("set DUSKWAVE_DATA to the data folder");
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  const std::string text = ThousandParts();
  const TDemoFileOptions options{.AssetFolder = ExampleFolder().string()};
  for (auto _ : state) {
    TDemoDescription demo;
    std::string error;
    if (!ReadDemoText(text, "thousand.toml", registry, options, demo, error)) return state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(demo.Parts.data());
  }
}
BENCHMARK(BM_ReadThousandParts)->Unit(benchmark::kMillisecond);

void BM_ReloadExample(benchmark::State& state) {
  if (DataFolder().empty()) return state.SkipWithError("set DUSKWAVE_DATA to the data folder");
  const fs::path file = ExampleFolder() / "demo.toml";
  std::ofstream(file) << kExample;
  TPartRegistry registry;
  RegisterScheduleClasses(registry);
  std::string error;
  std::unique_ptr<WsWindow> window =
      WsWindow::Create({.Backend = WsBackend::Headless, .Width = 640, .Height = 480}, error);
  if (!window) return state.SkipWithError(error.c_str());
  TRunSettings settings;
  settings.OfflineFps = 25;
  settings.StartSeconds = 10;
  settings.WindowWidth = 640;
  settings.WindowHeight = 480;
  settings.DataFolder = ExampleFolder().string();
  settings.DemoFile = file.string();
  settings.Watch = true;
  if (!ReadDemoFile(settings.DemoFile, registry, {.AssetFolder = settings.DataFolder}, settings.Demo, error))
    return state.SkipWithError(error.c_str());
  TfrmMain form(window.get(), registry, settings,
                [](const T3dTiming& clock, const std::string&) { return MakeClockSoundtrack(clock); });
  if (!form.InitDemo(error)) return state.SkipWithError(error.c_str());
  form.DrawFrame();
  for (auto _ : state) {
    std::ofstream(file) << kExample;
    form.Dev().ReloadAssets({"demo.toml"});
    form.DrawFrame();
  }
  form.FinishDemo();
}
BENCHMARK(BM_ReloadExample)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
