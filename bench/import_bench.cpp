// Model import speed, on the largest model of Debian's assimp-testmodels (the
// two-cylinder engine, about 75,000 triangles; skipped when the package is absent):
// - BM_ImportEngine: `dwtool import`'s whole work, assimp in its child process
//   included, to a .y3d in TMPDIR (real time; the target is well under a second).
// - BM_LoadImportedEngine against BM_FloorCopyImportedEngine: the engine's loader on
//   the resulting file from memory beside the floor of copying the same bytes into
//   fresh memory; the loader should reach at least half the floor's bytes_per_second.
//   Fresh memory for both: every large buffer comes new from the kernel (see
//   loader_bench.cpp for the memory modes). CPU times: the machine is shared.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "formats/loader.h"
#include "tools/import/import_sandbox.h"
#include "tools/import/model_import.h"

namespace fs = std::filesystem;

namespace {

const fs::path kEngine = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";

fs::path OutFile() { return fs::temp_directory_path() / ("dw_import_bench_" + std::to_string(getpid())) / "engine.y3d"; }

bool ImportEngine(std::string& error) {
  TImportedModel model;
  if (!ReadModelIsolated(kEngine.string(), model, error)) return false;
  TModelImportOptions options;
  options.InFile = kEngine.string();
  options.OutFile = OutFile().string();
  TModelImportSummary summary;
  return WriteImportedModel(model, options, summary, error);
}

const std::vector<uint8_t>& ImportedBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::string error;
    fs::create_directories(OutFile().parent_path());
    if (!ImportEngine(error)) return std::vector<uint8_t>{};
    std::ifstream in(OutFile(), std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }();
  return bytes;
}

bool Skip(benchmark::State& state) {
  if (fs::exists(kEngine) && !ImportedBytes().empty()) return false;
  state.SkipWithError("assimp-testmodels' 2CylinderEngine.glb is missing or does not import");
  return true;
}

void FreshMemory() {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

void BM_ImportEngine(benchmark::State& state) {
  if (Skip(state)) return;
  std::string error;
  for (auto _ : state)
    if (!ImportEngine(error)) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_ImportEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_LoadImportedEngine(benchmark::State& state) {
  if (Skip(state)) return;
  TStream stream(ImportedBytes(), "engine.y3d");
  FreshMemory();
  for (auto _ : state) {
    stream.Seek(0);
    TgrLoader loader;
    loader.RegisterStandardChunks();
    loader.LoadFromStream(stream);
    benchmark::DoNotOptimize(loader.Nodes.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ImportedBytes().size()));
}
BENCHMARK(BM_LoadImportedEngine)->Unit(benchmark::kMillisecond);

void BM_FloorCopyImportedEngine(benchmark::State& state) {
  if (Skip(state)) return;
  const std::vector<uint8_t>& bytes = ImportedBytes();
  FreshMemory();
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_FloorCopyImportedEngine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(OutFile().parent_path());
  return 0;
}
