// Scene loading speed: one mesh of 1,000,000 vertices (position, normal, one texture
// set: 32 MB) and 3,000,000 indexes (12 MB), loaded from memory by TgrLoader with all
// its checks, beside the floor for the same bytes: allocating fresh buffers for the
// vertex and index data and copying the bytes into them once. The loader should reach
// at least half the floor's rate (compare bytes_per_second of the same memory mode).
//
// Memory mode (the argument): 0 "warm", the allocator keeps freed memory and hands it
// out again, so neither side pays for the kernel's page faults; 1 "fresh", every large
// buffer is new memory from the kernel, as in a program's one load at start-up.
// glibc's own heuristics fall between the two and differ with the order of frees, so
// both sides are pinned to the same mode. Times are CPU times: the machine is shared.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstring>
#include <memory>

#include "formats/loader.h"
#include "formats/y3d_writer.h"
#include "scene/primitive.h"

namespace {

constexpr int32_t kVertices = 1000000;
constexpr int32_t kIndexes = 3000000;

const std::vector<uint8_t>& SceneFile() {
  static const std::vector<uint8_t> bytes = [] {
    TY3dMesh mesh;
    mesh.Head = {1, 0, 0, "Big"};
    mesh.Format = vfPosition3 | vfNormal | vfTexCoord2;
    mesh.Vertices.resize(size_t(kVertices) * 8);
    for (size_t i = 0; i < mesh.Vertices.size(); ++i) mesh.Vertices[i] = float(i % 1000) * 0.001f;
    mesh.Indexes.resize(kIndexes);
    for (int32_t i = 0; i < kIndexes; ++i) mesh.Indexes[size_t(i)] = uint32_t(int64_t(i) * 7919 % kVertices);
    mesh.Faces = {{4, -1, 0, kIndexes}};
    TY3dWriter writer;
    writer.Add(mesh);
    return writer.Bytes();
  }();
  return bytes;
}

void SetMemoryMode(benchmark::State& state) {
  const bool fresh = state.range(0) == 1;
  mallopt(M_MMAP_THRESHOLD, fresh ? 1 << 20 : 32 << 20);
  mallopt(M_TRIM_THRESHOLD, fresh ? 1 << 20 : 1 << 30);
  state.SetLabel(fresh ? "fresh" : "warm");
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void Report(benchmark::State& state, long faultsBefore) {
  state.counters["faults"] = benchmark::Counter(double(MinorFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SceneFile().size()));
}

void BM_LoaderFromMemory(benchmark::State& state) {
  TStream stream(SceneFile(), "big.y3d");
  SetMemoryMode(state);
  long faults = MinorFaults();
  for (auto _ : state) {
    stream.Seek(0);
    TgrLoader loader;
    loader.RegisterStandardChunks();
    loader.LoadFromStream(stream);
    benchmark::DoNotOptimize(loader.Nodes.get());
  }
  Report(state, faults);
}
BENCHMARK(BM_LoaderFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor: fresh buffers for the vertex and index data and one copy into each.
void BM_FloorAllocateAndCopy(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = SceneFile();
  const size_t vertexBytes = size_t(kVertices) * 8 * 4, indexBytes = size_t(kIndexes) * 4;
  const size_t vertexAt = bytes.size() - 16 - indexBytes - vertexBytes;
  SetMemoryMode(state);
  long faults = MinorFaults();
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> vertices(new uint8_t[vertexBytes]);
    std::unique_ptr<uint8_t[]> indexes(new uint8_t[indexBytes]);
    std::memcpy(vertices.get(), bytes.data() + vertexAt, vertexBytes);
    std::memcpy(indexes.get(), bytes.data() + vertexAt + vertexBytes, indexBytes);
    benchmark::DoNotOptimize(vertices.get());
    benchmark::DoNotOptimize(indexes.get());
    benchmark::ClobberMemory();
  }
  Report(state, faults);
}
BENCHMARK(BM_FloorAllocateAndCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
