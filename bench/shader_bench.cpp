// What a shader part costs on the headless context (llvmpipe without a GPU):
//   - ShaderPartVsBareQuad: one frame of a shader part through the frame driver (clear,
//     matrices, the part's uniforms and its quad) against the same program drawn on a
//     bare full-screen quad by raw GL calls after a clear, timed alternately in the same
//     run; "ratio" is part / bare. Sizes: 0 for 640x480, 1 for 1280x720.
//   - Spectrum: a frame's analyser step (2048-point transform, smoothing, bytes) and the
//     upload of the 512 x 2 texture.
//   - Reload: what --watch does when a shader is saved: the check compile, the part made
//     again (its file read, compiled) and its first frame; "beyond_compile_ms" is that less
//     one compile of the same text (its GLSL compile and link and its first draw, where
//     llvmpipe makes the machine code).
//
//   build/bench/shader_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "device/opengl_device.h"
#include "demo/demo_description.h"
#include "demo/demo_file.h"
#include "parts/demo_frame.h"
#include "parts/shader_part.h"
#include "parts/shader_program.h"
#include "parts/spectrum.h"
#include "platform/gl_api.h"
#include "platform/window_system.h"
#include "tests/support/temp_dir.h"

namespace {

using TClock = std::chrono::steady_clock;

// A shader of the weight shader sites are full of: a loop of bands and a hash.
constexpr const char* kShader = R"glsl(uniform float glow; // default 0.8
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
  vec2 p = (fragCoord - 0.5 * iResolution.xy) / iResolution.y;
  vec3 c = vec3(0.0);
  for (int i = 0; i < 8; ++i) {
    float f = float(i);
    float y = 0.2 * sin(p.x * (2.0 + f) + iTime * (0.3 + 0.1 * f)) + 0.05 * f - 0.2;
    c += exp(-abs(p.y - y) * 20.0) * vec3(0.3 + 0.1 * f, 0.4, 1.0 - 0.1 * f);
  }
  fragColor = vec4(c * glow, 1.0);
}
)glsl";

struct Stage {
  int Width, Height;
  std::unique_ptr<WsWindow> Window;
  std::unique_ptr<T3dOpenGLDevice> Device;
  T3dContext* Main = nullptr;
  TTempDir Dir{"dw_shader_bench"};
  TPartRegistry Registry;
  TDemoDescription Demo;
  std::string Error;

  Stage(int width, int height) : Width(width), Height(height) {
    Window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = width, .Height = height}, Error);
    if (!Window) return;
    Device = std::make_unique<T3dOpenGLDevice>();
    Main = Device->CreateContext(Window.get(), ckWindow,
                                 {.Width = width, .Height = height, .ColorBits = 32, .DepthBits = 24, .ShareLists = true});
    if (!Main) {
      Error = Device->LastError();
      return;
    }
    Device->SetContext(Main);
    RegisterScheduleClasses(Registry);
    std::ofstream(Dir.File("bands.frag")) << kShader;
    const std::string text = "[demo]\nsoundtrack = \"\"\nend = 100\n[[part]]\nid = \"bands\"\nkind = \"shader\"\n"
                             "start = 0\nend = 100\nfile = \"bands.frag\"\n";
    if (!ReadDemoText(text, Dir.File("demo.toml"), Registry, {.AssetFolder = Dir.Path().string()}, Demo, Error)) return;
  }
  TDemoSetup Setup() const {
    TDemoSetup setup;
    setup.Device = Device.get();
    setup.DataFolder = Dir.Path().string();
    return setup;
  }
};

Stage* StageFor(int size) {
  static std::unique_ptr<Stage> stages[2];
  if (!stages[size]) stages[size] = size ? std::make_unique<Stage>(1280, 720) : std::make_unique<Stage>(640, 480);
  return stages[size].get();
}

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void ShaderPartVsBareQuad(benchmark::State& state) {
  Stage* stage = StageFor(int(state.range(0)));
  if (!stage->Error.empty()) return state.SkipWithError(stage->Error.c_str());
  TDemoParts parts = CreateDemoParts(stage->Registry, stage->Demo, stage->Setup());
  TShaderProgram bare;
  std::string error;
  if (!bare.Build(kShader, "bands.frag", error)) return state.SkipWithError(error.c_str());
  double partMs = 0, bareMs = 0;
  int64_t frames = 0;
  double t = 100;
  for (auto _ : state) {
    t += 4;
    stage->Device->Timing->Seek(t / 100);
    const auto c0 = TClock::now();
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl->Disable(GL_DEPTH_TEST);  // as the part draws: flat, no depth
    gl->DepthMask(GL_FALSE);
    bare.Use();
    const float resolution[3] = {float(stage->Width), float(stage->Height), 1.0f};
    const float seconds = float(t / 100), glow = 0.8f, origin[2] = {0, 0}, write[3] = {0, 1, 1};
    gl->Uniform3fv(bare.Location("iResolution"), 1, resolution);
    gl->Uniform1fv(bare.Location("iTime"), 1, &seconds);
    gl->Uniform1fv(bare.Location("glow"), 1, &glow);
    gl->Uniform2fv(bare.Location("dw_Origin"), 1, origin);
    gl->Uniform3fv(bare.Location("dw_Write"), 1, write);
    bare.DrawQuad(-1, -1, 1, 1);
    TShaderProgram::Release();
    gl->Finish();
    gl->DepthMask(GL_TRUE);
    gl->Enable(GL_DEPTH_TEST);
    const auto c1 = TClock::now();
    const auto a = TClock::now();
    DrawDemoFrame(*stage->Device, stage->Main, parts.Parts, t);
    gl->Finish();
    const auto b = TClock::now();
    partMs += Ms(b - a), bareMs += Ms(c1 - c0), ++frames;
  }
  state.counters["part_ms"] = partMs / double(frames);
  state.counters["bare_ms"] = bareMs / double(frames);
  state.counters["ratio"] = partMs / bareMs;
}
BENCHMARK(ShaderPartVsBareQuad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void Spectrum(benchmark::State& state) {
  Stage* stage = StageFor(0);
  if (!stage->Error.empty()) return state.SkipWithError(stage->Error.c_str());
  std::vector<int16_t> noise(size_t(60 * 44100 * 2));
  std::mt19937 random(7);
  for (int16_t& s : noise) s = int16_t(int(random() % 20000) - 10000);
  TSpectrum spectrum(noise);
  GLuint texture = 0;
  gl->GenTextures(1, &texture);
  gl->BindTexture(GL_TEXTURE_2D, texture);
  gl->TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, SpectrumWidth, 2, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
  double seconds = 1;
  for (auto _ : state) {
    seconds += 0.04;
    spectrum.Advance(seconds);
    gl->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SpectrumWidth, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                      spectrum.Texels().data());
    benchmark::DoNotOptimize(spectrum.Texels().data());
  }
  gl->DeleteTextures(1, &texture);
}
BENCHMARK(Spectrum)->Unit(benchmark::kMicrosecond);

void Reload(benchmark::State& state) {
  Stage* stage = StageFor(0);
  if (!stage->Error.empty()) return state.SkipWithError(stage->Error.c_str());
  double reloadMs = 0, compileMs = 0;
  int64_t count = 0;
  const std::string run = std::to_string(std::random_device()());
  for (auto _ : state) {
    // A new program each time, as a saved shader is, so neither Mesa's shader cache on disk
    // nor its in-memory one answers it: the glow's factor differs.
    const std::string text = std::string(kShader) + "// saved " + run + " " + std::to_string(count) + "\n";
    const std::string factor = "c * glow * (1.0 + 1e-7 * " + run + std::to_string(count) + ".0)";
    const auto edited = [&](std::string t, const std::string& by) {
      t.replace(t.find("c * glow"), 8, by);
      return t;
    };
    std::ofstream(stage->Dir.File("bands.frag")) << edited(text, factor);
    const auto a = TClock::now();
    std::string why;
    if (!ShaderFileCompiles(stage->Dir.File("bands.frag"), why)) return state.SkipWithError(why.c_str());
    TDemoParts parts = CreateDemoParts(stage->Registry, stage->Demo, stage->Setup());
    stage->Device->Timing->Seek(2);
    DrawDemoFrame(*stage->Device, stage->Main, parts.Parts, 200);
    gl->Finish();
    const auto b = TClock::now();
    // The compile itself: the GLSL compile and link, and the driver's own compile of the
    // program at its first draw (llvmpipe makes its machine code then).
    TShaderProgram once;
    const std::string other = edited(text, factor + " * 0.999");
    if (!once.Build(other, "bands.frag", why)) return state.SkipWithError(why.c_str());
    once.Use();
    once.DrawQuad(-1, -1, 1, 1);
    TShaderProgram::Release();
    gl->Finish();
    const auto c = TClock::now();
    reloadMs += Ms(b - a), compileMs += Ms(c - b), ++count;
  }
  state.counters["reload_ms"] = reloadMs / double(count);
  state.counters["compile_ms"] = compileMs / double(count);
  state.counters["beyond_compile_ms"] = (reloadMs - compileMs) / double(count);
}
BENCHMARK(Reload)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
