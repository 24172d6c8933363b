// image_load_bench: what a texture map's LoadFromFile costs next to the bare decode of
// the same file by libjpeg-turbo / libpng.
//
// A load should cost about what its decoder costs: the conversion to R-G-B rows may
// add one pass over the pixels, nothing more. After the runs the program prints the
// load/decode ratio for each format; the target is below 1.5.
//
//   ./image_load_bench [--benchmark_repetitions=5 ...]
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/image_encode.h"
#include "scene/texture.h"

namespace {

constexpr int kSide = 1024;

// A photograph-like 1024x1024 picture: smooth gradients, circles and a little noise,
// so both coders see the kind of content the demo's textures have.
std::vector<uint8_t> MakePicture() {
  std::vector<uint8_t> rgb(size_t(kSide) * kSide * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = int(seed >> 28) - 8;
      const double r = std::hypot(x - 400.0, y - 600.0);
      uint8_t* p = &rgb[(size_t(y) * kSide + x) * 3];
      p[0] = uint8_t(std::clamp(int(x / 4) + noise, 0, 255));
      p[1] = uint8_t(std::clamp(int(128 + 100 * std::sin(r / 40)) + noise, 0, 255));
      p[2] = uint8_t(std::clamp(int(y / 4) + noise, 0, 255));
    }
  return rgb;
}

struct Fixtures {
  std::string jpeg, png;
  Fixtures() {
    const auto dir = std::filesystem::temp_directory_path();
    jpeg = (dir / "dw_bench_1024.jpg").string();
    png = (dir / "dw_bench_1024.png").string();
    const std::vector<uint8_t> picture = MakePicture();
    std::string error;
    if (!ImageWriteJpeg(jpeg, kSide, kSide, 3, picture.data(), 90, error) ||
        !ImageWritePng(png, kSide, kSide, 3, picture.data(), error)) {
      std::fprintf(stderr, "cannot write the fixtures: %s\n", error.c_str());
      std::exit(1);
    }
  }
};

const Fixtures& Files() {
  static const Fixtures fixtures;
  return fixtures;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::exit(1);
  std::fclose(f);
  return bytes;
}

// ---- the bare decoders: file into memory, decode to packed R-G-B rows -------------

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

bool BareJpegDecode(const std::string& path, std::vector<uint8_t>& rgb) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFail;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const size_t row = size_t(cinfo.output_width) * 3;
  rgb.resize(row * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW out = rgb.data() + row * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &out, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool BarePngDecode(const std::string& path, std::vector<uint8_t>& rgb) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// ---- benchmarks ---------------------------------------------------------------------

void BM_LoadFromFile(benchmark::State& state, const std::string& (*file)()) {
  for (auto _ : state) {
    TgrTexMap2d map;
    map.LoadFromFile(file());
    if (map.Width != kSide) state.SkipWithError(("load failed: " + map.LastLoadError).c_str());
    benchmark::DoNotOptimize(map.Pixels.data());
  }
}

void BM_BareDecode(benchmark::State& state, bool (*decode)(const std::string&, std::vector<uint8_t>&),
                   const std::string& (*file)()) {
  for (auto _ : state) {
    std::vector<uint8_t> rgb;
    if (!decode(file(), rgb)) state.SkipWithError("bare decode failed");
    benchmark::DoNotOptimize(rgb.data());
  }
}

const std::string& JpegFile() { return Files().jpeg; }
const std::string& PngFile() { return Files().png; }

BENCHMARK_CAPTURE(BM_LoadFromFile, jpeg, &JpegFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_BareDecode, jpeg, &BareJpegDecode, &JpegFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_LoadFromFile, png, &PngFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_CAPTURE(BM_BareDecode, png, &BarePngDecode, &PngFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Remembers the fastest CPU time of each benchmark (repetitions included) for the
// ratios: the machine is shared, and the fastest run is the least disturbed one.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> best;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.benchmark_name();
      name = name.substr(0, name.find("/min_time"));  // "BM_LoadFromFile/jpeg"
      const double t = run.GetAdjustedCPUTime();
      if (!best.count(name) || t < best[name]) best[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Files();  // write the fixtures before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* format : {"jpeg", "png"}) {
    const std::string load = std::string("BM_LoadFromFile/") + format, bare = std::string("BM_BareDecode/") + format;
    if (!reporter.best.count(load) || !reporter.best.count(bare)) continue;
    const double ratio = reporter.best[load] / reporter.best[bare];
    std::printf("%s: LoadFromFile / bare decode = %.3f (target < 1.5)%s\n", format, ratio,
                ratio < 1.5 ? "" : "  ABOVE TARGET");
  }
  benchmark::Shutdown();
  return 0;
}
