// Scene loading speed: one mesh of 1,000,000 vertices (position, normal, one texture
// set: 32 MB) and 3,000,000 indexes (12 MB), loaded from memory by TgrLoader with all
// its checks, beside the floor for the same bytes: allocating fresh buffers and
// copying the vertex and index bytes into them once. The loader should reach at least
// half the floor's rate.
#include <benchmark/benchmark.h>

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

void BM_LoaderFromMemory(benchmark::State& state) {
  TStream stream(SceneFile(), "big.y3d");
  for (auto _ : state) {
    stream.Seek(0);
    TgrLoader loader;
    loader.RegisterStandardChunks();
    loader.LoadFromStream(stream);
    benchmark::DoNotOptimize(loader.Nodes.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(SceneFile().size()));
}
BENCHMARK(BM_LoaderFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: fresh buffers for the vertex and index data and one copy into each.
void BM_FloorAllocateAndCopy(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = SceneFile();
  const size_t vertexBytes = size_t(kVertices) * 8 * 4, indexBytes = size_t(kIndexes) * 4;
  const size_t vertexAt = bytes.size() - 16 - indexBytes - vertexBytes;
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> vertices(new uint8_t[vertexBytes]);
    std::unique_ptr<uint8_t[]> indexes(new uint8_t[indexBytes]);
    std::memcpy(vertices.get(), bytes.data() + vertexAt, vertexBytes);
    std::memcpy(indexes.get(), bytes.data() + vertexAt + vertexBytes, indexBytes);
    benchmark::DoNotOptimize(vertices.get());
    benchmark::DoNotOptimize(indexes.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_FloorAllocateAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
