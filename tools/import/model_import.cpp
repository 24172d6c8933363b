#include "tools/import/model_import.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "formats/loader.h"
#include "formats/y3d_writer.h"
#include "platform/image_decode.h"
#include "platform/image_encode.h"
#include "scene/primitive.h"
#include "tools/import/import_files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// ---- small matrix and quaternion helpers (row-major, translation in column 3) ------------

using TMat = std::array<double, 16>;
struct TQuatD {
  double w = 1, x = 0, y = 0, z = 0;
};
struct TVecD {
  double x = 0, y = 0, z = 0;
};

TMat IdentityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

TMat FromFloats(const std::array<float, 16>& m) {
  TMat r;
  std::copy(m.begin(), m.end(), r.begin());
  return r;
}

TMat Multiply(const TMat& a, const TMat& b) {
  TMat r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
  return r;
}

TQuatD Normalized(TQuatD q) {
  double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (!(n > 0) || !std::isfinite(n)) return {};
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

TMat Compose(const TVecD& t, const TQuatD& q, const TVecD& s) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                       2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                       2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
  const double scale[3] = {s.x, s.y, s.z};
  TMat m = IdentityMatrix();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[4 * i + j] = r[3 * i + j] * scale[j];
  m[3] = t.x;
  m[7] = t.y;
  m[11] = t.z;
  return m;
}

struct TDecomposed {
  TVecD Position;
  TQuatD Rotation;
  TVecD Scale{1, 1, 1};
};

TQuatD QuatFromRotation(const double r[9]) {
  TQuatD q;
  double trace = r[0] + r[4] + r[8];
  if (trace > 0) {
    double s = std::sqrt(trace + 1) * 2;
    q = {0.25 * s, (r[7] - r[5]) / s, (r[2] - r[6]) / s, (r[3] - r[1]) / s};
  } else if (r[0] > r[4] && r[0] > r[8]) {
    double s = std::sqrt(1 + r[0] - r[4] - r[8]) * 2;
    q = {(r[7] - r[5]) / s, 0.25 * s, (r[1] + r[3]) / s, (r[2] + r[6]) / s};
  } else if (r[4] > r[8]) {
    double s = std::sqrt(1 + r[4] - r[0] - r[8]) * 2;
    q = {(r[2] - r[6]) / s, (r[1] + r[3]) / s, 0.25 * s, (r[5] + r[7]) / s};
  } else {
    double s = std::sqrt(1 + r[8] - r[0] - r[4]) * 2;
    q = {(r[3] - r[1]) / s, (r[2] + r[6]) / s, (r[5] + r[7]) / s, 0.25 * s};
  }
  return Normalized(q);
}

// Translation, rotation and per-axis scale of an affine matrix; a mirroring matrix
// gets a negative x scale.
TDecomposed Decompose(const TMat& m) {
  TDecomposed d;
  d.Position = {m[3], m[7], m[11]};
  double s[3];
  for (int j = 0; j < 3; ++j) s[j] = std::sqrt(m[j] * m[j] + m[4 + j] * m[4 + j] + m[8 + j] * m[8 + j]);
  double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
               m[2] * (m[4] * m[9] - m[5] * m[8]);
  if (det < 0) s[0] = -s[0];
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[3 * i + j] = s[j] != 0 ? m[4 * i + j] / s[j] : (i == j ? 1 : 0);
  d.Rotation = QuatFromRotation(r);
  d.Scale = {s[0], s[1], s[2]};
  return d;
}

TQuatD Slerp(TQuatD a, TQuatD b, double u) {
  double dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (dot < 0) {
    b = {-b.w, -b.x, -b.y, -b.z};
    dot = -dot;
  }
  double wa = 1 - u, wb = u;
  if (dot < 0.9995) {
    double angle = std::acos(std::min(dot, 1.0));
    wa = std::sin((1 - u) * angle) / std::sin(angle);
    wb = std::sin(u * angle) / std::sin(angle);
  }
  return Normalized({wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z});
}

// ---- the hierarchy as written -----------------------------------------------------------

struct TKeptNode {
  int32_t Source = 0;      // index in the model's nodes
  int32_t Parent = -1;     // index in the kept list
  int32_t Depth = 0;
  TMat Above;           // folded nodes between the kept parent and this node (the root: the import's turn and scale)
  TMat Effective;       // Above x the node's own matrix: the node in its kept parent's frame
  TDecomposed Rest;        // of Above x the node's own matrix
  TVecD ParentScale{1, 1, 1};
  TVecD Scale{1, 1, 1};    // ParentScale x the rest scale: what the vertices are multiplied by
  const TImportedChannel* Channel = nullptr;  // of the first animation
  bool Animated = false;                      // some animation of the file moves it
  std::string Name;
};

TVecD Times(const TVecD& a, const TVecD& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The turn that takes `up` to +z: a quarter turn about x for y (so +y's front, +z,
// becomes -y), about y for x, a half turn about x for -z.
TMat TurnUpToZ(const TImportedAxis& up) {
  const double k = up.Negative ? -1 : 1;
  switch (up.Index) {
    case 0: return {0, 0, -k, 0, 0, 1, 0, 0, k, 0, 0, 0, 0, 0, 0, 1};   // (x, y, z) -> (-kz, y, kx)
    case 1: return {1, 0, 0, 0, 0, 0, -k, 0, 0, k, 0, 0, 0, 0, 0, 1};   // (x, y, z) -> (x, -kz, ky)
    default: return {1, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1};  // (x, y, z) -> (x, ky, kz)
  }
}

TMat RootMatrix(const TImportedAxis& up, double scale) {
  TMat m = TurnUpToZ(up);
  for (int i = 0; i < 12; ++i) m[i] *= scale;
  return m;
}

std::vector<TKeptNode> KeepNodes(const TImportedModel& model, const TImportedAxis& up, double scale, int& flattened) {
  std::set<std::string> carriers;  // names of nodes with something to place
  for (const TImportedCamera& c : model.Cameras) carriers.insert(c.Name);
  for (const TImportedLight& l : model.Lights) carriers.insert(l.Name);
  // The joints of skins move vertices elsewhere: they stay, with their animation.
  for (const TImportedMesh& m : model.Meshes)
    for (const TImportedBone& b : m.Bones) carriers.insert(b.Node);
  std::unordered_map<std::string, const TImportedChannel*> channels;
  for (const TImportedChannel& c : model.Channels)
    if (!c.Positions.empty() || !c.Rotations.empty()) channels.emplace(c.Node, &c);
  // Nodes the other animations move are kept as well: every clip places the same nodes.
  std::set<std::string> animated;
  for (const auto& [name, channel] : channels) animated.insert(name);
  for (const TImportedAnimation& a : model.MoreAnimations)
    for (const TImportedChannel& c : a.Channels)
      if (!c.Positions.empty() || !c.Rotations.empty()) animated.insert(c.Node);

  const size_t n = model.Nodes.size();
  // Whether anything to see hangs at or below each node: an animated bone with no mesh
  // below it moves nothing, and skeletons would otherwise nest very deep.
  std::vector<bool> holds(n);
  for (size_t i = 0; i < n; ++i) holds[i] = !model.Nodes[i].Meshes.empty() || carriers.count(model.Nodes[i].Name) > 0;
  for (size_t i = n; i-- > 1;)
    if (holds[i]) holds[size_t(model.Nodes[i].Parent)] = true;

  std::vector<TMat> chain(n);        // from the nearest kept ancestor to the node
  std::vector<int32_t> keptIndex(n, -1);
  std::vector<int32_t> keptAbove(n, -1);  // nearest kept ancestor, itself included
  std::vector<TKeptNode> kept;
  for (size_t i = 0; i < n; ++i) {
    const TImportedNode& node = model.Nodes[i];
    const int32_t p = node.Parent;
    TMat above = p < 0 ? RootMatrix(up, scale) : keptIndex[p] >= 0 ? IdentityMatrix() : chain[p];
    chain[i] = Multiply(above, FromFloats(node.Local));
    auto channel = channels.find(node.Name);
    bool keep = p < 0 || (holds[i] && (!node.Meshes.empty() || carriers.count(node.Name) || animated.count(node.Name)));
    keptAbove[i] = p < 0 ? -1 : keptAbove[p];
    if (!keep) continue;
    TKeptNode k;
    k.Source = int32_t(i);
    k.Parent = keptAbove[i];
    k.Depth = k.Parent < 0 ? 0 : kept[k.Parent].Depth + 1;
    k.Above = above;
    if (k.Depth >= kMaxMeshNesting) {
      // Deeper than the loader attaches: hang the node beside its parent, at the
      // parent's rest pose (the parent's animation no longer moves it).
      const TKeptNode& parent = kept[k.Parent];
      k.Above = Multiply(parent.Effective, above);
      k.Parent = parent.Parent;
      k.Depth = parent.Depth;
      ++flattened;
    }
    k.Effective = Multiply(k.Above, FromFloats(node.Local));
    k.Rest = Decompose(k.Effective);
    k.ParentScale = k.Parent < 0 ? TVecD{1, 1, 1} : kept[k.Parent].Scale;
    k.Scale = Times(k.ParentScale, k.Rest.Scale);
    k.Channel = channel != channels.end() ? channel->second : nullptr;
    k.Animated = animated.count(node.Name) > 0;
    k.Name = node.Name;
    keptIndex[i] = int32_t(kept.size());
    keptAbove[i] = int32_t(kept.size());
    kept.push_back(std::move(k));
  }
  return kept;
}

int32_t NodeID(size_t keptIndex) { return int32_t(keptIndex) + 1; }

// The transform's rotation as the scene file stores it: the file's quaternion turns
// by its conjugate (see TQuaternion::ToMatrix), so the conjugate is written.
TVec4 FileRotation(const TQuatD& q) { return {float(-q.x), float(-q.y), float(-q.z), float(q.w)}; }

TVec3 FilePosition(const TVecD& p, const TVecD& parentScale) {
  TVecD s = Times(p, parentScale);
  return {float(s.x), float(s.y), float(s.z)};
}

// ---- meshes -----------------------------------------------------------------------------

void AddGeneratedNormals(const TImportedMesh& mesh, std::vector<float>& normals) {
  normals.assign(mesh.Positions.size(), 0.0f);
  const float* p = mesh.Positions.data();
  for (size_t t = 0; t + 2 < mesh.Indexes.size(); t += 3) {
    uint32_t a = mesh.Indexes[t], b = mesh.Indexes[t + 1], c = mesh.Indexes[t + 2];
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = p[3 * b + k] - p[3 * a + k];
      e2[k] = p[3 * c + k] - p[3 * a + k];
    }
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    for (uint32_t v : {a, b, c})
      for (int k = 0; k < 3; ++k) normals[3 * v + k] += float(n[k]);  // area-weighted
  }
}

// One of the model's meshes merged into a scene mesh, from vertex First on.
struct TMeshPart {
  const TImportedMesh* Mesh = nullptr;
  uint32_t First = 0;
};

struct TMeshBuild {
  TY3dMesh Mesh;
  int64_t Triangles = 0;
  bool Repeats = false;  // a triangle spans more than one period of its texture
  std::vector<TMeshPart> Parts;
  uint32_t Merged = 0;  // vertices of the parts together, before any copies
  // For each vertex written, the merged vertex it was made from (vertices are copied
  // where texture coordinates are folded).
  std::vector<uint32_t> SourceOf;
};

// The engine clamps texture coordinates, where most model formats repeat the texture:
// each triangle's set-0 coordinates are moved by whole periods into [0, 1] (corners
// shared with triangles moved otherwise are copied). Exact for every triangle that
// spans at most one period; `repeats` tells when one spans more.
// The whole number of periods to take from coordinates spanning lo..hi: none when they
// already lie in [0, 1], else the period of the smallest or of the largest one.
long PeriodOf(double lo, double hi, double slack, bool& repeats) {
  if (lo >= -slack && hi <= 1 + slack) return 0;
  constexpr double kFarthest = 1e6;  // coordinates beyond are left as they are
  if (!(lo > -kFarthest && hi < kFarthest)) {
    repeats = true;
    return 0;
  }
  const long fromLow = long(std::floor(lo + slack));
  if (hi - double(fromLow) <= 1 + slack) return fromLow;
  const long fromHigh = long(std::ceil(hi - slack)) - 1;
  if (lo - double(fromHigh) >= -slack) return fromHigh;
  repeats = true;
  return fromLow;
}

void FoldTexCoords(TY3dMesh& mesh, size_t stride, size_t offset, bool& repeats, std::vector<uint32_t>& sourceOf) {
  constexpr double kSlack = 1e-4;
  std::map<std::tuple<uint32_t, long, long>, uint32_t> copies;
  for (size_t t = 0; t + 2 < mesh.Indexes.size(); t += 3) {
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (size_t k = 0; k < 3; ++k)
      for (size_t c = 0; c < 2; ++c) {
        double value = mesh.Vertices[mesh.Indexes[t + k] * stride + offset + c];
        lo[c] = std::min(lo[c], value);
        hi[c] = std::max(hi[c], value);
      }
    if (!std::isfinite(lo[0]) || !std::isfinite(lo[1]) || !std::isfinite(hi[0]) || !std::isfinite(hi[1])) continue;
    long shift[2];
    for (size_t c = 0; c < 2; ++c) shift[c] = PeriodOf(lo[c], hi[c], kSlack, repeats);
    if (shift[0] == 0 && shift[1] == 0) continue;
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t original = mesh.Indexes[t + k];
      auto [copy, added] = copies.emplace(std::tuple{original, shift[0], shift[1]}, uint32_t(mesh.Vertices.size() / stride));
      if (added) {
        const size_t from = original * stride;
        for (size_t i = 0; i < stride; ++i) mesh.Vertices.push_back(mesh.Vertices[from + i]);
        sourceOf.push_back(sourceOf[original]);
        mesh.Vertices[copy->second * stride + offset] -= float(shift[0]);
        mesh.Vertices[copy->second * stride + offset + 1] -= float(shift[1]);
      }
      mesh.Indexes[t + k] = copy->second;
    }
  }
}

TMeshBuild BuildMesh(const TImportedModel& model, const TKeptNode& node, int32_t id, int32_t parentID,
                     const TModelImportOptions& options) {
  const TImportedNode& source = model.Nodes[size_t(node.Source)];
  std::vector<const TImportedMesh*> meshes;
  for (uint32_t m : source.Meshes) meshes.push_back(&model.Meshes[m]);
  std::stable_sort(meshes.begin(), meshes.end(),
                   [](const TImportedMesh* a, const TImportedMesh* b) { return a->MaterialIndex < b->MaterialIndex; });
  bool colors = false, tex0 = false, tex1 = false;
  for (const TImportedMesh* m : meshes) {
    colors |= !m->Colors.empty();
    tex0 |= !m->TexCoords0.empty();
    tex1 |= !m->TexCoords1.empty();
  }
  TMeshBuild build;
  TY3dMesh& out = build.Mesh;
  out.Head = {id, parentID, 0, node.Name};
  out.Format = vfPosition3 | vfNormal | (colors ? uint32_t(vfColor4) : 0u) | (tex0 ? uint32_t(vfTexCoord2) : 0u) | (tex1 ? vfTexCoord2 << 2 : 0);
  const TVecD s = node.Scale;
  const bool mirrored = s.x * s.y * s.z < 0;
  auto safe = [](double v) { return v != 0 ? 1 / v : 0; };
  const TVecD normalScale{safe(s.x), safe(s.y), safe(s.z)};

  size_t vertexTotal = 0;
  for (const TImportedMesh* m : meshes) vertexTotal += m->VertexCount();
  out.Vertices.reserve(vertexTotal * size_t(Y3dVertexStride(out.Format)));
  std::vector<float> generated;
  uint32_t base = 0;
  for (const TImportedMesh* m : meshes) {
    build.Parts.push_back({m, base});
    const std::vector<float>* normals = &m->Normals;
    if (normals->empty()) {
      AddGeneratedNormals(*m, generated);
      normals = &generated;
    }
    for (size_t v = 0; v < m->VertexCount(); ++v) {
      const float* p = &m->Positions[3 * v];
      out.Vertices.insert(out.Vertices.end(), {float(p[0] * s.x), float(p[1] * s.y), float(p[2] * s.z)});
      const float* nv = &(*normals)[3 * v];
      double n[3] = {nv[0] * normalScale.x, nv[1] * normalScale.y, nv[2] * normalScale.z};
      double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (length > 0 && std::isfinite(length))
        for (double& c : n) c /= length;
      out.Vertices.insert(out.Vertices.end(), {float(n[0]), float(n[1]), float(n[2])});
      if (colors) {
        if (m->Colors.empty())
          out.Vertices.insert(out.Vertices.end(), {1, 1, 1, 1});
        else
          out.Vertices.insert(out.Vertices.end(), &m->Colors[4 * v], &m->Colors[4 * v] + 4);
      }
      for (auto [wanted, set] : {std::pair{tex0, &m->TexCoords0}, std::pair{tex1, &m->TexCoords1}}) {
        if (!wanted) continue;
        float u = set->empty() ? 0 : (*set)[2 * v], w = set->empty() ? 0 : (*set)[2 * v + 1];
        out.Vertices.insert(out.Vertices.end(), {u, options.FlipUV ? w : 1 - w});
      }
    }
    const int32_t first = int32_t(out.Indexes.size());
    for (size_t t = 0; t + 2 < m->Indexes.size(); t += 3) {
      uint32_t a = m->Indexes[t], b = m->Indexes[t + 1], c = m->Indexes[t + 2];
      if (mirrored) std::swap(b, c);
      out.Indexes.insert(out.Indexes.end(), {base + a, base + b, base + c});
    }
    const int32_t count = int32_t(out.Indexes.size()) - first;
    const int32_t material = int32_t(m->MaterialIndex);
    if (count > 0) {
      if (!out.Faces.empty() && out.Faces.back().MaterialIndex == material)
        out.Faces.back().IndexCount += count;
      else
        out.Faces.push_back({4, material, first, count});
    }
    base += uint32_t(m->VertexCount());
  }
  build.Merged = base;
  build.SourceOf.resize(base);
  for (uint32_t v = 0; v < base; ++v) build.SourceOf[v] = v;
  if (tex0) FoldTexCoords(out, size_t(Y3dVertexStride(out.Format)), colors ? 10 : 6, build.Repeats, build.SourceOf);
  build.Triangles = int64_t(out.Indexes.size() / 3);
  return build;
}

// ---- animation --------------------------------------------------------------------------

template <typename TKey>
std::vector<TKey> SortedKeys(const std::vector<TKey>& keys) {
  std::vector<TKey> sorted = keys;
  std::stable_sort(sorted.begin(), sorted.end(), [](const TKey& a, const TKey& b) { return a.Time < b.Time; });
  return sorted;
}

// The two keys around `time` and how far between them it lies.
template <typename TKey>
std::pair<size_t, double> Bracket(const std::vector<TKey>& keys, double time) {
  auto after = std::upper_bound(keys.begin(), keys.end(), time, [](double t, const TKey& k) { return t < k.Time; });
  if (after == keys.begin()) return {0, 0};
  if (after == keys.end()) return {keys.size() - 1, 0};
  size_t i = size_t(after - keys.begin()) - 1;
  double span = keys[i + 1].Time - keys[i].Time;
  return {i, span > 0 ? (time - keys[i].Time) / span : 0};
}

TVecD PositionAt(const std::vector<TImportedVectorKey>& keys, double time, const TVecD& rest) {
  if (keys.empty()) return rest;
  auto [i, u] = Bracket(keys, time);
  const auto& a = keys[i].Value;
  const auto& b = keys[std::min(i + 1, keys.size() - 1)].Value;
  return {a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u};
}

TQuatD RotationAt(const std::vector<TImportedQuatKey>& keys, double time, const TQuatD& rest) {
  if (keys.empty()) return rest;
  auto [i, u] = Bracket(keys, time);
  auto quat = [](const TImportedQuatKey& k) { return Normalized({k.Value[0], k.Value[1], k.Value[2], k.Value[3]}); };
  return Slerp(quat(keys[i]), quat(keys[std::min(i + 1, keys.size() - 1)]), u);
}

double LastKeyTime(const std::vector<TImportedChannel>& channels, const std::vector<TImportedMorphChannel>& morphChannels) {
  double last = 0;
  for (const TImportedChannel& c : channels) {
    for (const auto& k : c.Positions) last = std::max(last, std::isfinite(k.Time) ? k.Time : 0);
    for (const auto& k : c.Rotations) last = std::max(last, std::isfinite(k.Time) ? k.Time : 0);
  }
  for (const TImportedMorphChannel& c : morphChannels)
    for (double t : c.Times) last = std::max(last, std::isfinite(t) ? t : 0);
  return last;
}

double SafeTicksPerSecond(double ticksPerSecond) {
  return ticksPerSecond > 0 && std::isfinite(ticksPerSecond) ? ticksPerSecond : 25;
}

// How long each animation lasts, in seconds, the first first.
std::vector<double> AnimationSeconds(const TImportedModel& model) {
  std::vector<double> seconds{LastKeyTime(model.Channels, model.MorphChannels) / SafeTicksPerSecond(model.TicksPerSecond)};
  for (const TImportedAnimation& a : model.MoreAnimations)
    seconds.push_back(LastKeyTime(a.Channels, a.MorphChannels) / SafeTicksPerSecond(a.TicksPerSecond));
  return seconds;
}

// The channel of `animation` that moves the node named `name`, or null.
const TImportedChannel* ChannelOf(const TImportedAnimation& animation, const std::string& name) {
  for (const TImportedChannel& c : animation.Channels)
    if (c.Node == name && (!c.Positions.empty() || !c.Rotations.empty())) return &c;
  return nullptr;
}

// The keys of `node` moved by `channel` (null: held at its rest pose all along).
TY3dAnimTransform BuildAnimation(const TImportedModel& model, const TKeptNode& node, const TImportedChannel* channel,
                                 double ticks, int32_t id, int32_t target, int32_t keyCount, int32_t frameStep) {
  const TImportedNode& source = model.Nodes[size_t(node.Source)];
  const TDecomposed own = Decompose(FromFloats(source.Local));
  const auto positions = channel ? SortedKeys(channel->Positions) : std::vector<TImportedVectorKey>{};
  const auto rotations = channel ? SortedKeys(channel->Rotations) : std::vector<TImportedQuatKey>{};
  const double ticksPerSecond = SafeTicksPerSecond(ticks);
  TY3dAnimTransform anim;
  anim.ID = id;
  anim.Target = target;
  anim.Kind = 4;
  anim.FrameStep = frameStep;
  anim.Keys.reserve(size_t(keyCount));
  for (int32_t k = 0; k < keyCount; ++k) {
    double tick = double(k) * frameStep / 100 * ticksPerSecond;
    TMat local = Compose(PositionAt(positions, tick, own.Position), RotationAt(rotations, tick, own.Rotation), own.Scale);
    TDecomposed placed = Decompose(Multiply(node.Above, local));
    anim.Keys.push_back({FilePosition(placed.Position, node.ParentScale), FileRotation(placed.Rotation)});
  }
  return anim;
}

// ---- skins and morph targets -----------------------------------------------------------

// Each kept node's placement at rest in the model's space (the import's turn and scale
// included) and as the scene file places it (rigid: the scale went into the vertices).
struct TRestGlobals {
  std::vector<TMat> Model;
  std::vector<TMat> File;
};

TRestGlobals RestGlobals(const std::vector<TKeptNode>& kept) {
  TRestGlobals g;
  for (const TKeptNode& node : kept) {
    const TMat& modelAbove = node.Parent < 0 ? IdentityMatrix() : g.Model[size_t(node.Parent)];
    const TMat& fileAbove = node.Parent < 0 ? IdentityMatrix() : g.File[size_t(node.Parent)];
    g.Model.push_back(Multiply(modelAbove, node.Effective));
    const TVec3 p = FilePosition(node.Rest.Position, node.ParentScale);
    g.File.push_back(Multiply(fileAbove, Compose({p.x, p.y, p.z}, node.Rest.Rotation, {1, 1, 1})));
  }
  return g;
}

// The inverse of a rigid matrix (rotation and translation).
TMat RigidInverse(const TMat& m) {
  TMat r = IdentityMatrix();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[4 * i + j] = m[4 * j + i];
  for (int i = 0; i < 3; ++i) r[4 * i + 3] = -(r[4 * i] * m[3] + r[4 * i + 1] * m[7] + r[4 * i + 2] * m[11]);
  return r;
}

// Row-major doubles to the scene file's float matrix (OpenGL element order).
TMat4 FileMatrix(const TMat& m) {
  TMat4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r[4 * col + row] = float(m[4 * row + col]);
  return r;
}

struct TSkinBuild {
  std::optional<TY3dSkin> Skin;
  int64_t Dropped = 0;                // vertices that followed more than four joints
  std::vector<std::string> Unplaced;  // joints that name no node
  std::vector<std::string> Unbound;   // joints whose bind matrix comes out beyond float range
  int64_t Unweighted = 0;             // vertices of skinned parts whose weights sum to 0
};

void AddOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The skin of scene mesh `index`. A joint's inverse bind matrix takes the mesh's
// vertices (scaled as written) to the joint as the scene file places it at rest:
//   inverse(file rest of J) x model rest of J x bone offset x inverse(vertex scale),
// so that the joint's file placement at any time times this matrix is the model's own
// skinning of the vertex, turned and scaled like the rest of the import. Vertices no
// joint moves, and those of joints that name no node, follow the mesh itself (a joint
// that is the mesh, bound where it stands).
TSkinBuild BuildSkin(const std::vector<TKeptNode>& kept, size_t index, const TRestGlobals& globals,
                     const std::unordered_map<std::string, size_t>& keptOfName, const TMeshBuild& mesh) {
  TSkinBuild build;
  bool skinned = false;
  for (const TMeshPart& part : mesh.Parts) skinned |= !part.Mesh->Bones.empty();
  if (!skinned) return build;

  TY3dSkin skin;
  skin.Target = NodeID(index);
  std::map<std::pair<int32_t, std::vector<float>>, uint16_t> jointOf;
  auto joint = [&](int32_t id, const TMat4& inverseBind) {
    auto [at, added] = jointOf.emplace(std::pair{id, std::vector<float>(inverseBind.m, inverseBind.m + 16)}, 0);
    if (added) {
      if (skin.Joints.size() >= size_t(kSkinMaxJoints))
        throw std::runtime_error("mesh \"" + kept[index].Name + "\" has more than " + std::to_string(kSkinMaxJoints) +
                                 " joints");
      at->second = uint16_t(skin.Joints.size());
      skin.Joints.push_back(id);
      skin.InverseBind.push_back(inverseBind);
    }
    return at->second;
  };
  auto self = [&] { return joint(NodeID(index), TMatrix::Identity()); };

  const TVecD s = kept[index].Scale;
  auto safe = [](double v) { return v != 0 ? 1 / v : 0; };
  TMat unscale = IdentityMatrix();
  unscale[0] = safe(s.x), unscale[5] = safe(s.y), unscale[10] = safe(s.z);

  std::vector<std::vector<std::pair<uint16_t, float>>> influences(mesh.Merged);
  for (const TMeshPart& part : mesh.Parts)
    for (const TImportedBone& bone : part.Mesh->Bones) {
      uint16_t j = 0;
      auto node = keptOfName.find(bone.Node);
      if (node == keptOfName.end()) {
        AddOnce(build.Unplaced, bone.Node);
        j = self();
      } else {
        const size_t k = node->second;
        const TMat4 bind = FileMatrix(Multiply(Multiply(RigidInverse(globals.File[k]), globals.Model[k]),
                                               Multiply(FromFloats(bone.Offset), unscale)));
        if (std::all_of(bind.m, bind.m + 16, [](float v) { return std::isfinite(v); })) {
          j = joint(NodeID(k), bind);
        } else {
          AddOnce(build.Unbound, bone.Node);
          j = self();
        }
      }
      for (size_t w = 0; w < bone.Vertices.size(); ++w)
        if (std::isfinite(bone.Weights[w]) && bone.Weights[w] > 0)
          influences[part.First + bone.Vertices[w]].push_back({j, bone.Weights[w]});
    }

  for (const TMeshPart& part : mesh.Parts)
    if (!part.Mesh->Bones.empty())
      for (size_t v = 0; v < part.Mesh->VertexCount(); ++v) build.Unweighted += influences[part.First + v].empty() ? 1 : 0;
  std::vector<TgrInfluence> merged(influences.size());
  for (size_t v = 0; v < influences.size(); ++v) {
    auto& list = influences[v];
    if (list.empty()) list.push_back({self(), 1.0f});
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<uint16_t, float>> summed;  // one entry a joint
    for (const auto& entry : list)
      if (!summed.empty() && summed.back().first == entry.first) summed.back().second += entry.second;
      else summed.push_back(entry);
    std::stable_sort(summed.begin(), summed.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (summed.size() > size_t(kSkinInfluences)) {
      ++build.Dropped;
      summed.resize(kSkinInfluences);
    }
    double total = 0;
    for (const auto& entry : summed) total += entry.second;
    for (size_t k = 0; k < summed.size(); ++k) {
      merged[v].Joint[k] = summed[k].first;
      merged[v].Weight[k] = float(summed[k].second / total);
    }
  }
  for (uint32_t source : mesh.SourceOf) skin.Influences.push_back(merged[source]);
  build.Skin = std::move(skin);
  return build;
}

// The morph channel of a kept node: the one named after the node, else after one of
// the meshes merged into it.
const TImportedMorphChannel* MorphChannelFor(const TImportedModel& model, const TKeptNode& node,
                                             const std::vector<TMeshPart>& parts) {
  const std::string& nodeName = model.Nodes[size_t(node.Source)].Name;
  for (const TImportedMorphChannel& c : model.MorphChannels)
    if (c.Node == nodeName) return &c;
  for (const TMeshPart& part : parts)
    for (const TImportedMorphChannel& c : model.MorphChannels)
      if (c.Node == part.Mesh->Name) return &c;
  return nullptr;
}

// Target `t`'s weight in `channel` at `tick`, straight between its keys.
float MorphWeightAt(const TImportedMorphChannel& channel, const std::vector<size_t>& order, size_t t, double tick) {
  if (order.empty() || t >= channel.TargetCount) return 0;
  auto weight = [&](size_t key) {
    const float w = channel.Weights[order[key] * channel.TargetCount + t];
    return std::isfinite(w) ? w : 0.0f;
  };
  auto after = std::upper_bound(order.begin(), order.end(), tick, [&](double x, size_t k) { return x < channel.Times[k]; });
  if (after == order.begin()) return weight(0);
  if (after == order.end()) return weight(order.size() - 1);
  const size_t i = size_t(after - order.begin()) - 1;
  const double a = channel.Times[order[i]], b = channel.Times[order[i + 1]];
  const double u = b > a ? (tick - a) / (b - a) : 0;
  const float w = float(weight(i) + (double(weight(i + 1)) - weight(i)) * u);
  return std::isfinite(w) ? w : 0.0f;
}

size_t MorphTargetCount(const std::vector<TMeshPart>& parts) {
  size_t count = 0;
  for (const TMeshPart& part : parts) count = std::max(count, part.Mesh->MorphTargets.size());
  return count;
}

// The morph targets of scene mesh `index`: offsets from the mesh's own positions and
// normals as written (scaled like them), and each target's weight sampled every
// `frameStep` hundredths, or held at the file's weight when nothing animates it.
std::optional<TY3dMorph> BuildMorph(const TImportedModel& model, const std::vector<TKeptNode>& kept, size_t index,
                                    const TMeshBuild& mesh, int32_t keyCount, int32_t frameStep,
                                    std::vector<std::string>& warnings) {
  const size_t targets = MorphTargetCount(mesh.Parts);
  if (targets == 0) return std::nullopt;
  const TKeptNode& node = kept[index];
  const TVecD s = node.Scale;
  auto safe = [](double v) { return v != 0 ? 1 / v : 0; };
  const TVecD normalScale{safe(s.x), safe(s.y), safe(s.z)};
  auto fileNormal = [&](const float* n, double out[3]) {
    double v[3] = {n[0] * normalScale.x, n[1] * normalScale.y, n[2] * normalScale.z};
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) out[k] = length > 0 && std::isfinite(length) ? v[k] / length : v[k];
  };
  const TImportedMorphChannel* channel = MorphChannelFor(model, node, mesh.Parts);
  std::vector<size_t> order;
  if (channel) {
    for (size_t k = 0; k < channel->Times.size(); ++k)
      if (std::isfinite(channel->Times[k])) order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return channel->Times[a] < channel->Times[b]; });
  }
  const double ticksPerSecond = model.TicksPerSecond > 0 && std::isfinite(model.TicksPerSecond) ? model.TicksPerSecond : 25;
  const size_t merged = mesh.Merged;

  TY3dMorph morph;
  morph.Target = NodeID(index);
  morph.FrameStep = frameStep;
  for (size_t t = 0; t < targets; ++t) {
    TY3dMorphTarget target;
    std::vector<float> positions(3 * merged, 0.0f), normals(3 * merged, 0.0f);
    bool hasNormals = false;
    float restWeight = 0;
    for (const TMeshPart& part : mesh.Parts) {
      const TImportedMesh& m = *part.Mesh;
      if (t >= m.MorphTargets.size()) continue;
      const TImportedMorphTarget& source = m.MorphTargets[t];
      if (target.Name.empty()) target.Name = source.Name;
      if (restWeight == 0 && std::isfinite(source.Weight)) restWeight = source.Weight;
      if (source.Positions.empty()) {
        warnings.push_back("mesh \"" + node.Name + "\": morph target " + std::to_string(t) + " (\"" + source.Name +
                           "\") has another vertex count than the mesh; it leaves the mesh as it is");
        continue;
      }
      const double scale[3] = {s.x, s.y, s.z};
      for (size_t v = 0; v < m.VertexCount(); ++v)
        for (int k = 0; k < 3; ++k) {
          // Out of float range (or not a number) is no offset at all.
          const float d = float((double(source.Positions[3 * v + k]) - m.Positions[3 * v + k]) * scale[k]);
          positions[3 * (part.First + v) + k] = std::isfinite(d) ? d : 0.0f;
        }
      if (source.Normals.empty() || m.Normals.empty()) continue;
      hasNormals = true;
      for (size_t v = 0; v < m.VertexCount(); ++v) {
        double to[3], from[3];
        fileNormal(&source.Normals[3 * v], to);
        fileNormal(&m.Normals[3 * v], from);
        for (int k = 0; k < 3; ++k) {
          const float d = float(to[k] - from[k]);
          normals[3 * (part.First + v) + k] = std::isfinite(d) ? d : 0.0f;
        }
      }
    }
    if (target.Name.empty()) target.Name = "target " + std::to_string(t);
    for (uint32_t source : mesh.SourceOf) {
      target.PositionOffsets.insert(target.PositionOffsets.end(), &positions[3 * source], &positions[3 * source] + 3);
      if (hasNormals) target.NormalOffsets.insert(target.NormalOffsets.end(), &normals[3 * source], &normals[3 * source] + 3);
    }
    if (channel && !order.empty()) {
      for (int32_t k = 0; k < keyCount; ++k)
        target.Weights.push_back(MorphWeightAt(*channel, order, t, double(k) * frameStep / 100 * ticksPerSecond));
    } else {
      target.Weights.push_back(restWeight);
    }
    morph.Targets.push_back(std::move(target));
  }
  // Every target's track has the same number of keys: a held one repeats its weight.
  size_t most = 0;
  for (const TY3dMorphTarget& t : morph.Targets) most = std::max(most, t.Weights.size());
  for (TY3dMorphTarget& t : morph.Targets) t.Weights.resize(most, t.Weights.back());
  return morph;
}

// ---- textures ---------------------------------------------------------------------------

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool EngineReads(const std::vector<uint8_t>& bytes) {
  ImageData image;
  std::string error;
  return !bytes.empty() && ImageDecode(bytes.data(), bytes.size(), image, error);
}

const char* EngineExtension(const std::vector<uint8_t>& bytes) {
  if (ImageLooksLikePng(bytes.data(), bytes.size())) return ".png";
  if (ImageLooksLikeTga(bytes.data(), bytes.size())) return ".tga";
  return ".jpg";
}

// Another image format as PNG, through ImageMagick's convert; empty when that fails.
std::vector<uint8_t> ConvertToPng(const std::vector<uint8_t>& bytes, const std::string& extension) {
  fs::path dir = fs::temp_directory_path();
  std::string stem = (dir / ("dw_import_" + std::to_string(getpid()))).string();
  std::string in = stem + "_in" + extension, out = stem + "_out.png";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::string target = "png:" + out;
  const char* argv[] = {"convert", in.c_str(), target.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  std::vector<uint8_t> png;
  if (posix_spawnp(&pid, "convert", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) png = ReadBytes(out);
  }
  posix_spawn_file_actions_destroy(&actions);
  std::error_code ignored;
  fs::remove(in, ignored);
  fs::remove(out, ignored);
  return EngineReads(png) ? png : std::vector<uint8_t>{};
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The file a model's texture reference means: as named, beside the model, by its bare
// name beside the model, and that name in any letter case.
fs::path FindTextureFile(const std::string& reference, const fs::path& modelDir) {
  std::string name = reference;
  std::replace(name.begin(), name.end(), '\\', '/');
  std::error_code ec;
  fs::path named(name);
  for (const fs::path& candidate : {named.is_absolute() ? named : modelDir / named, modelDir / named.filename()})
    if (fs::is_regular_file(candidate, ec)) return candidate;
  const std::string wanted = Lower(named.filename().string());
  for (const auto& entry : fs::directory_iterator(modelDir.empty() ? fs::path(".") : modelDir, ec))
    if (entry.is_regular_file(ec) && Lower(entry.path().filename().string()) == wanted) return entry.path();
  return {};
}

struct TImageOut {
  std::string Name;  // the file name it has in the model, or one made for it
  std::vector<uint8_t> Bytes;
};

// The object's name as the start of a file name: no folder separators, no control
// characters, and short enough to leave room for the image's own name.
std::string FileNamePrefix(const std::string& objectName) {
  std::string prefix = objectName.substr(0, 80);
  for (char& c : prefix)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return prefix + "_";
}

class TTextureCatalog {
 public:
  TTextureCatalog(const TImportedModel& model, const TModelImportOptions& options, const std::string& objectName,
                  TFilesBesideScene& files, TModelImportSummary& summary)
      : model_(model), files_(files), summary_(summary), modelDir_(fs::path(options.InFile).parent_path()),
        prefix_(FileNamePrefix(objectName)) {}

  // The texture index for a material's reference, or -1 (with a warning) when there
  // is no usable image.
  int32_t IndexOf(const std::string& reference, const std::string& material) {
    auto known = indexes_.find(reference);
    if (known != indexes_.end()) return known->second;
    std::string problem;
    TImageOut image = Resolve(reference, problem);
    int32_t index = -1;
    if (problem.empty()) {
      index = int32_t(images_.size());
      images_.push_back(std::make_unique<TImageOut>(std::move(image)));
      Place(*images_.back(), material);
    } else {
      summary_.Warnings.push_back("texture \"" + reference + "\" of material \"" + material + "\" " + problem +
                                  "; the material stays untextured");
    }
    indexes_.emplace(reference, index);
    return index;
  }
  // The images in texture index order, named as they are beside the scene.
  const std::vector<std::unique_ptr<TImageOut>>& Images() const { return images_; }

 private:
  // Names the image after the object, so that models imported into one folder keep
  // their own pictures, and reserves that name beside the scene.
  void Place(TImageOut& image, const std::string& material) {
    TPlacedImage placed = files_.Place(prefix_ + image.Name, image.Bytes);
    if (!placed.PassedOver.empty())
      summary_.Warnings.push_back("another file is already called \"" + placed.PassedOver + "\"; the texture of material \"" +
                                  material + "\" is \"" + placed.Name + "\"");
    if (placed.AlreadyThere) summary_.ReusedFiles.push_back(placed.Name);
    image.Name = placed.Name;
  }

  TImageOut Resolve(const std::string& reference, std::string& problem) {
    if (!reference.empty() && reference[0] == '*') return Embedded(reference, problem);
    fs::path file = FindTextureFile(reference, modelDir_);
    if (file.empty()) {
      problem = "was not found";
      return {};
    }
    std::vector<uint8_t> bytes = ReadBytes(file);
    if (EngineReads(bytes)) return {file.stem().string() + EngineExtension(bytes), std::move(bytes)};
    std::vector<uint8_t> png = ConvertToPng(bytes, file.extension().string());
    if (png.empty()) problem = "could not be converted to PNG";
    return {file.stem().string() + ".png", std::move(png)};
  }

  TImageOut Embedded(const std::string& reference, std::string& problem) {
    char* end = nullptr;
    unsigned long index = std::strtoul(reference.c_str() + 1, &end, 10);
    if (reference.size() < 2 || *end != 0 || index >= model_.Images.size()) {
      problem = "names no embedded image";
      return {};
    }
    const TImportedImage& image = model_.Images[index];
    std::string stem = fs::path(image.Name).filename().stem().string();
    if (stem.empty()) stem = "image" + std::to_string(index);
    if (image.Width > 0) {  // texels, B, G, R, A
      std::vector<uint8_t> rgba(image.Data.size());
      for (size_t p = 0; p + 3 < rgba.size(); p += 4) {
        rgba[p] = image.Data[p + 2];
        rgba[p + 1] = image.Data[p + 1];
        rgba[p + 2] = image.Data[p];
        rgba[p + 3] = image.Data[p + 3];
      }
      std::vector<uint8_t> png;
      std::string error;
      if (!ImageEncodePng(int(image.Width), int(image.Height), 4, rgba.data(), png, error)) problem = "could not be encoded: " + error;
      return {stem + ".png", std::move(png)};
    }
    if (EngineReads(image.Data)) return {stem + EngineExtension(image.Data), image.Data};
    std::vector<uint8_t> png = ConvertToPng(image.Data, "." + (image.FormatHint.empty() ? std::string("bin") : image.FormatHint));
    if (png.empty()) problem = "(embedded, " + (image.FormatHint.empty() ? std::string("unknown format") : image.FormatHint) +
                               ") could not be converted to PNG";
    return {stem + ".png", std::move(png)};
  }

  const TImportedModel& model_;
  TFilesBesideScene& files_;
  TModelImportSummary& summary_;
  fs::path modelDir_;
  std::string prefix_;
  std::map<std::string, int32_t> indexes_;
  std::vector<std::unique_ptr<TImageOut>> images_;  // the files keep pointers to the bytes
};

TY3dMaterial BuildMaterial(const TImportedMaterial& m, int32_t id, int32_t textureIndex) {
  TY3dMaterial out;
  out.Head = {id, 0, 0, m.Name};
  out.TwoSided = m.TwoSided ? 1 : 0;
  auto color = [](const std::array<float, 3>& c, float alpha) { return TColor4f{c[0], c[1], c[2], alpha}; };
  float opacity = std::isfinite(m.Opacity) ? std::clamp(m.Opacity, 0.0f, 1.0f) : 1.0f;
  out.Ambient = color(m.Ambient, opacity);
  out.Diffuse = color(m.Diffuse, opacity);
  out.Specular = color(m.Specular, 1);
  out.Emission = color(m.Emission, 1);
  out.Shininess = (std::isfinite(m.Shininess) ? std::clamp(m.Shininess, 0.0f, 128.0f) : 0.0f) / 100;
  out.SpecularLevel = 1;
  if (textureIndex >= 0) out.Map = TY3dMap{1, textureIndex};
  return out;
}

TY3dLight BuildLight(const TImportedLight& l, int32_t id, int32_t parentID) {
  TY3dLight out;
  out.Head = {id, parentID, 0, l.Name};
  out.Spot = l.Kind == TImportedLight::Spot;
  out.Directional = l.Kind == TImportedLight::Directional;
  out.Color = {l.Color[0], l.Color[1], l.Color[2]};
  if (l.Quadratic > 0 && std::isfinite(l.Quadratic)) {
    out.Attenuated = true;
    out.AttenuationDistance = float(2 / std::sqrt(double(l.Quadratic)));
  }
  out.ConeAngle = std::isfinite(l.ConeAngle) ? std::clamp(l.ConeAngle, 0.0f, 180.0f) : 0.0f;
  return out;
}

// The SKIN and MRPH chunks of scene mesh `index`, counted in the summary, with a
// warning for what could not come across as it was.
void AddDeformations(const TImportedModel& model, const std::vector<TKeptNode>& kept, size_t index,
                     const TRestGlobals& globals, const std::unordered_map<std::string, size_t>& keptOfName,
                     const TMeshBuild& mesh, int32_t keyCount, int32_t frameStep, TY3dWriter& writer,
                     TModelImportSummary& summary) {
  const std::string& name = kept[index].Name;
  TSkinBuild skin = BuildSkin(kept, index, globals, keptOfName, mesh);
  if (skin.Skin) {
    writer.Add(*skin.Skin);
    ++summary.Skins;
    summary.Joints += int(skin.Skin->Joints.size());
  }
  if (skin.Dropped > 0)
    summary.Warnings.push_back("mesh \"" + name + "\": " + std::to_string(skin.Dropped) + " vertices follow more than " +
                               std::to_string(kSkinInfluences) + " joints; the smallest weights were dropped");
  if (skin.Unweighted > 0)
    summary.Warnings.push_back("mesh \"" + name + "\": " + std::to_string(skin.Unweighted) +
                               " vertices have joint weights that sum to 0; they stay with the mesh");
  if (!skin.Unplaced.empty()) {
    std::string joints;
    for (const std::string& joint : skin.Unplaced) joints += (joints.empty() ? "\"" : ", \"") + joint + "\"";
    summary.Warnings.push_back("mesh \"" + name + "\": joints " + joints +
                               " name no node; the vertices they move stay with the mesh");
  }
  if (!skin.Unbound.empty()) {
    std::string joints;
    for (const std::string& joint : skin.Unbound) joints += (joints.empty() ? "\"" : ", \"") + joint + "\"";
    summary.Warnings.push_back("mesh \"" + name + "\": joints " + joints +
                               " are bound beyond the range of numbers; the vertices they move stay with the mesh");
  }
  if (std::optional<TY3dMorph> morph = BuildMorph(model, kept, index, mesh, keyCount, frameStep, summary.Warnings)) {
    summary.MorphTargets += int(morph->Targets.size());
    writer.Add(*morph);
  }
}

}  // namespace

bool WriteImportedModel(const TImportedModel& model, const TModelImportOptions& options,
                        TModelImportSummary& summary, std::string& error) {
  try {
    summary = {};
    summary.ObjectName = options.ObjectName.empty() ? fs::path(options.InFile).stem().string() : options.ObjectName;
    if (std::string problem = ImportTargetProblem(options.InFile, options.OutFile); !problem.empty())
      throw std::runtime_error(problem);
    if (model.Nodes.empty()) throw std::runtime_error("the model has no nodes");
    summary.Up = options.Up.value_or(model.Up);
    summary.UpFrom = options.Up ? "--up" : model.UpDeclaredBy.empty() ? "assimp's convention" : model.UpDeclaredBy;
    int flattened = 0;
    std::vector<TKeptNode> kept = KeepNodes(model, summary.Up, options.Scale, flattened);
    if (flattened > 0)
      summary.Warnings.push_back(std::to_string(flattened) + " nodes nest deeper than " + std::to_string(kMaxMeshNesting) +
                                 " levels; they hang at the deepest level, in their ancestors' rest pose");
    kept[0].Name = summary.ObjectName;
    for (size_t i = 1; i < kept.size(); ++i)  // only the root may bear the object's name
      if (kept[i].Name.empty() || kept[i].Name == summary.ObjectName) kept[i].Name = summary.ObjectName + "#" + std::to_string(NodeID(i));

    TY3dWriter writer;
    int32_t nextID = NodeID(kept.size());

    // Textures first (TXTR chunks in file order are what maps index), then materials.
    TFilesBesideScene files(options.OutFile);
    TTextureCatalog textures(model, options, summary.ObjectName, files, summary);
    std::vector<int32_t> materialTexture;
    for (const TImportedMaterial& m : model.Materials)
      materialTexture.push_back(m.DiffuseTexture.empty() ? -1 : textures.IndexOf(m.DiffuseTexture, m.Name));
    for (const auto& image : textures.Images()) {
      TY3dTexture texture;
      texture.Head = {nextID++, 0, 0, image->Name};
      writer.Add(texture);
    }
    summary.Textures = int(textures.Images().size());
    if (model.Materials.empty()) writer.Add(BuildMaterial(TImportedMaterial{}, nextID++, -1));
    for (size_t i = 0; i < model.Materials.size(); ++i)
      writer.Add(BuildMaterial(model.Materials[i], nextID++, materialTexture[i]));
    summary.Materials = std::max<int>(1, int(model.Materials.size()));

    // Keys of node animation and morph weights are sampled alike.
    // Every clip is sampled at the same step; the key budget is shared among them.
    const std::vector<double> clipSeconds = AnimationSeconds(model);
    const double seconds = clipSeconds[0];
    constexpr double kLongestAnimation = 24 * 3600;
    for (double s : clipSeconds)
      if (!(s <= kLongestAnimation))
        throw std::runtime_error("the animation lasts " + std::to_string(s) + " s, more than a day");
    int32_t frameStep = kAnimFrameStep;
    auto keysOf = [](double s, int32_t step) { return int64_t(std::ceil(s * 100 / step)) + 1; };
    auto keysFor = [&](int32_t step) { return keysOf(seconds, step); };
    int64_t animatedNodes = 0, morphTracks = 0;  // tracks: animated nodes (in every clip) and morph targets
    for (const TKeptNode& node : kept) {
      animatedNodes += node.Animated ? 1 : 0;
      for (uint32_t m : model.Nodes[size_t(node.Source)].Meshes) morphTracks += int64_t(model.Meshes[m].MorphTargets.size());
    }
    auto allKeys = [&](int32_t step) {
      int64_t keys = keysFor(step) * (animatedNodes + morphTracks);
      for (size_t c = 1; c < clipSeconds.size(); ++c) keys += keysOf(clipSeconds[c], step) * animatedNodes;
      return keys;
    };
    while (animatedNodes + morphTracks > 0 && allKeys(frameStep) > options.MaxAnimationKeys && keysFor(frameStep) > 2)
      frameStep *= 2;

    const TRestGlobals globals = RestGlobals(kept);
    std::unordered_map<std::string, size_t> keptOfName;  // first kept node of a name
    for (size_t i = 0; i < kept.size(); ++i) keptOfName.emplace(model.Nodes[size_t(kept[i].Source)].Name, i);

    std::unordered_map<std::string, int32_t> idOfName;  // first kept node of a name
    for (size_t i = 0; i < kept.size(); ++i) {
      const TKeptNode& node = kept[i];
      const int32_t parentID = node.Parent < 0 ? 0 : NodeID(size_t(node.Parent));
      TMeshBuild mesh = BuildMesh(model, node, NodeID(i), parentID, options);
      if (mesh.Triangles > 0) ++summary.Meshes;
      if (mesh.Repeats)
        summary.Warnings.push_back("mesh \"" + node.Name + "\" repeats its texture across triangles; the engine " +
                                   "clamps texture coordinates, so those triangles show the edge of the image");
      summary.Triangles += mesh.Triangles;
      writer.Add(mesh.Mesh);
      TY3dTransform placement;
      placement.Target = NodeID(i);
      placement.Position = FilePosition(node.Rest.Position, node.ParentScale);
      placement.Rotation = FileRotation(node.Rest.Rotation);
      writer.Add(placement);
      idOfName.emplace(model.Nodes[size_t(node.Source)].Name, NodeID(i));
      AddDeformations(model, kept, i, globals, keptOfName, mesh, int32_t(keysFor(frameStep)), frameStep, writer, summary);
    }

    // The first animation is the file's own CTRL chunks (what readers without clips
    // play); the others are CLIP chunks with a track for each of those transforms.
    for (size_t i = 0; i < kept.size(); ++i) {
      if (!kept[i].Animated) continue;
      writer.Add(BuildAnimation(model, kept[i], kept[i].Channel, model.TicksPerSecond, nextID++, NodeID(i),
                                int32_t(keysFor(frameStep)), frameStep));
      ++summary.AnimatedNodes;
    }
    if (!model.AnimationNames.empty()) writer.Add(TY3dClip{model.AnimationNames[0], true, {}});
    for (size_t c = 0; c < model.MoreAnimations.size() && c + 1 < model.AnimationNames.size(); ++c) {
      const TImportedAnimation& animation = model.MoreAnimations[c];
      TY3dClip clip{model.AnimationNames[c + 1], false, {}};
      for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].Animated)
          clip.Tracks.push_back(BuildAnimation(model, kept[i], ChannelOf(animation, model.Nodes[size_t(kept[i].Source)].Name),
                                               animation.TicksPerSecond, 0, NodeID(i),
                                               int32_t(keysOf(clipSeconds[c + 1], frameStep)), frameStep));
      writer.Add(clip);
    }
    summary.Clips = int(model.AnimationNames.size());

    for (const TImportedCamera& c : model.Cameras) {
      TY3dCamera camera;
      auto node = idOfName.find(c.Name);
      camera.Head = {nextID++, node == idOfName.end() ? 0 : node->second, 0, c.Name};
      camera.FieldOfView = c.FovY * 4.5f / 3.5f;  // the loader keeps FieldOfView - FieldOfView / 4.5
      camera.Far = c.Far;
      camera.Near = c.Near;
      writer.Add(camera);
      ++summary.Cameras;
    }
    for (const TImportedLight& l : model.Lights) {
      auto node = idOfName.find(l.Name);
      writer.Add(BuildLight(l, nextID++, node == idOfName.end() ? 0 : node->second));
      ++summary.Lights;
    }

    summary.WrittenFiles = files.Commit(writer.Bytes());
    return true;
  } catch (const std::bad_alloc&) {
    error = "the model is too large or damaged: there is not enough memory to convert it";
    return false;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}
