/*
 * Turns a TImportedModel into one flat run of bytes and back, and holds the checks that a decoded
 * model must pass. EncodeModel appends the fields in a fixed order with no tags between them, so
 * DecodeModel has to read the same fields in the same order and types; a change to one side needs
 * the matching change in the other. Values are copied as they lie in memory, which ties the bytes
 * to a reader with the same struct layout and byte order. While reading, each count is held
 * against the bytes left, then cross-references and total sizes are checked. A problem found on
 * the way is thrown as EDecode and becomes the error text at the end of DecodeModel.
 */
#include "tools/import/imported_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace {

// Read back before anything else, so that bytes of another kind are refused at once instead of
// being taken for a mesh count.
constexpr uint32_t kModelMagic = 0x444D5744;  // "DWMD"

// ---- writing ---------------------------------------------------------------------------

class TEncoder {
 public:
  template <typename T>
  void Put(const T& value) {
    // Keeps types that own memory off this raw copy: their bytes would be pointers, meaningless to
    // the reader. Strings and vectors go to the overloads below, which overload resolution
    // prefers.
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
  }
  void Put(const std::string& text) {
    // The length is widened to 64 bits because TDecoder::Count reads exactly 8 bytes, whatever the
    // size of size_t. "abc" takes 8 + 3 = 11 bytes, an empty text 8.
    Put(uint64_t(text.size()));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
  }
  // Elements are copied as one block, padding included, so this suits vectors of plain numbers and
  // plain structs such as the animation keys. Lists whose records hold strings or vectors have to
  // be written field by field after a count of their own.
  template <typename T>
  void Put(const std::vector<T>& values) {
    Put(uint64_t(values.size()));
    const auto* p = reinterpret_cast<const uint8_t*>(values.data());
    bytes_.insert(bytes_.end(), p, p + values.size() * sizeof(T));
  }
  // Moves the buffer out instead of copying it, so it is meant as the last call on an encoder.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// ---- reading ---------------------------------------------------------------------------

struct EDecode : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A cursor over bytes it does not own; they have to outlive it. at_ moves forward only after Need
// has agreed, so at_ <= size_ holds throughout and the bytes left can be computed without
// wrapping.
class TDecoder {
 public:
  TDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  template <typename T>
  void Get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Need(sizeof(T), 1);
    // memcpy because data_ + at_ may have any alignment: a double after a 3-byte name does not
    // start on a multiple of 8.
    std::memcpy(&value, data_ + at_, sizeof(T));
    at_ += sizeof(T);
  }
  void Get(std::string& text) {
    uint64_t n = Count(1);
    text.assign(reinterpret_cast<const char*>(data_ + at_), size_t(n));
    at_ += size_t(n);
  }
  template <typename T>
  void Get(std::vector<T>& values) {
    // Count has already thrown if n elements do not fit, so the resize below is bounded by the
    // bytes really present and the size products cannot overflow.
    uint64_t n = Count(sizeof(T));
    values.resize(size_t(n));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (n) std::memcpy(values.data(), data_ + at_, size_t(n) * sizeof(T));
    at_ += size_t(n) * sizeof(T);
  }
  // A count of records of `recordSize` bytes that the bytes left can hold.
  uint64_t Count(size_t recordSize) {
    // Get(n) checks its own 8 bytes first and moves past them, so Need then measures what follows
    // the count.
    uint64_t n = 0;
    Get(n);
    Need(recordSize, n);
    return n;
  }
  bool AtEnd() const { return at_ == size_; }

 private:
  void Need(size_t recordSize, uint64_t count) {
    // Divides instead of multiplying, since count * recordSize could wrap for a huge count and
    // appear to fit. With 10 bytes left and records of 4, a count of 2 passes and 3 throws.
    if (recordSize && count > (size_ - at_) / recordSize)
      throw EDecode("model data ends early at byte " + std::to_string(at_));
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Writes no length: the array's type fixes it, so GetArray must be called with an array of the
// same size. A 4x4 matrix is 64 bytes.
template <typename T>
void PutArray(TEncoder& out, const T& a) {
  for (float v : a) out.Put(v);
}
template <typename T>
void GetArray(TDecoder& in, T& a) {
  for (float& v : a) in.Get(v);
}

// Leaves the decoding from any depth; DecodeModel catches it, so the checks need no return values.
void Fail(const std::string& what) { throw EDecode(what); }

// TooMany(1025, "animations", 1024) gives "1025 animations, more than 1024".
std::string TooMany(uint64_t count, const char* what, uint64_t limit) {
  return std::to_string(count) + " " + what + ", more than " + std::to_string(limit);
}

// Used for the first animation and for each later one, so both share one layout. GetChannels is
// its mirror.
void PutChannels(TEncoder& out, const std::vector<TImportedChannel>& channels,
                 const std::vector<TImportedMorphChannel>& morphChannels) {
  out.Put(uint64_t(channels.size()));
  for (const TImportedChannel& c : channels) {
    out.Put(c.Node);
    out.Put(c.Positions);
    out.Put(c.Rotations);
  }
  out.Put(uint64_t(morphChannels.size()));
  for (const TImportedMorphChannel& c : morphChannels) {
    out.Put(c.Node);
    out.Put(c.TargetCount);
    out.Put(c.Times);
    out.Put(c.Weights);
  }
}

}  // namespace

// Adds up the whole model before comparing, so many small meshes count as much as one big one. A
// total equal to its limit passes. Only the first excess is reported, with the animation count
// tested before the rest.
std::string CheckModelLimits(const TImportedModel& model, const TImportLimits& limits) {
  uint64_t vertices = 0, triangles = 0, keys = 0, imageBytes = 0, boneWeights = 0, morphVertices = 0;
  for (const TImportedMesh& m : model.Meshes) {
    vertices += m.VertexCount();
    triangles += m.Indexes.size() / 3;
    for (const TImportedBone& b : m.Bones) boneWeights += b.Vertices.size();
    // Counted by positions, so a target without them adds nothing.
    for (const TImportedMorphTarget& t : m.MorphTargets) morphVertices += t.Positions.size() / 3;
  }
  for (const TImportedChannel& c : model.Channels) keys += c.Positions.size() + c.Rotations.size();
  // Morph keys count by weight, not by time: 10 times for 4 targets are 40 keys.
  for (const TImportedMorphChannel& c : model.MorphChannels) keys += c.Weights.size();
  for (const TImportedAnimation& a : model.MoreAnimations) {
    for (const TImportedChannel& c : a.Channels) keys += c.Positions.size() + c.Rotations.size();
    for (const TImportedMorphChannel& c : a.MorphChannels) keys += c.Weights.size();
  }
  if (model.AnimationNames.size() > limits.Animations)
    return TooMany(model.AnimationNames.size(), "animations", limits.Animations);
  for (const TImportedImage& i : model.Images) imageBytes += i.Data.size();
  if (vertices > limits.Vertices) return TooMany(vertices, "vertices", limits.Vertices);
  if (triangles > limits.Triangles) return TooMany(triangles, "triangles", limits.Triangles);
  if (model.Nodes.size() > limits.Nodes) return TooMany(model.Nodes.size(), "nodes", limits.Nodes);
  if (keys > limits.AnimationKeys) return TooMany(keys, "animation keys", limits.AnimationKeys);
  if (boneWeights > limits.BoneWeights) return TooMany(boneWeights, "joint weights", limits.BoneWeights);
  if (morphVertices > limits.MorphVertices)
    return TooMany(morphVertices, "morph target vertices", limits.MorphVertices);
  if (imageBytes > limits.ImageBytes) return TooMany(imageBytes, "bytes of embedded images", limits.ImageBytes);
  return {};
}

std::string AxisName(const TImportedAxis& axis) {
  // The index is held to 2, so a larger one prints as z instead of running past the letter.
  return std::string(axis.Negative ? "-" : "+") + char('x' + std::min<int>(axis.Index, 2));
}

bool ParseAxisName(const std::string& text, TImportedAxis& axis) {
  // A sign counts only in a text of two characters; otherwise exactly one is required. So "-z"
  // gives index 2 and negative, "y" gives index 1 and positive, while "", "+", "xy" and "X" are
  // refused with `axis` left as it was.
  const bool signed_ = text.size() == 2 && (text[0] == '+' || text[0] == '-');
  if (text.size() != (signed_ ? 2u : 1u)) return false;
  const char letter = text.back();
  if (letter < 'x' || letter > 'z') return false;
  axis = {uint8_t(letter - 'x'), signed_ && text[0] == '-'};
  return true;
}

// Does no checking of its own: a model that breaks the rules is encoded as it stands and refused
// by DecodeModel.
std::vector<uint8_t> EncodeModel(const TImportedModel& model) {
  TEncoder out;
  out.Put(kModelMagic);
  out.Put(uint64_t(model.Meshes.size()));
  for (const TImportedMesh& m : model.Meshes) {
    out.Put(m.Name);
    out.Put(m.MaterialIndex);
    out.Put(m.Positions);
    out.Put(m.Normals);
    out.Put(m.TexCoords0);
    out.Put(m.TexCoords1);
    out.Put(m.Colors);
    out.Put(m.Indexes);
    out.Put(uint64_t(m.Bones.size()));
    for (const TImportedBone& b : m.Bones) {
      out.Put(b.Node);
      PutArray(out, b.Offset);
      out.Put(b.Vertices);
      out.Put(b.Weights);
    }
    out.Put(uint64_t(m.MorphTargets.size()));
    for (const TImportedMorphTarget& t : m.MorphTargets) {
      out.Put(t.Name);
      out.Put(t.Positions);
      out.Put(t.Normals);
      out.Put(t.Weight);
    }
  }
  out.Put(uint64_t(model.Materials.size()));
  for (const TImportedMaterial& m : model.Materials) {
    out.Put(m.Name);
    PutArray(out, m.Ambient);
    PutArray(out, m.Diffuse);
    PutArray(out, m.Specular);
    PutArray(out, m.Emission);
    out.Put(m.Shininess);
    out.Put(m.Opacity);
    // Sent as a byte and not as a bool, because copying an arbitrary byte into a bool is undefined
    // for the reader.
    out.Put(uint8_t(m.TwoSided));
    out.Put(m.DiffuseTexture);
  }
  out.Put(uint64_t(model.Images.size()));
  for (const TImportedImage& i : model.Images) {
    out.Put(i.Name);
    out.Put(i.FormatHint);
    out.Put(i.Width);
    out.Put(i.Height);
    out.Put(i.Data);
  }
  out.Put(uint64_t(model.Nodes.size()));
  for (const TImportedNode& n : model.Nodes) {
    out.Put(n.Name);
    out.Put(n.Parent);
    PutArray(out, n.Local);
    out.Put(n.Meshes);
  }
  out.Put(uint64_t(model.Cameras.size()));
  for (const TImportedCamera& c : model.Cameras) {
    out.Put(c.Name);
    out.Put(c.FovY);
    out.Put(c.Near);
    out.Put(c.Far);
  }
  out.Put(uint64_t(model.Lights.size()));
  for (const TImportedLight& l : model.Lights) {
    out.Put(l.Name);
    out.Put(l.Kind);
    PutArray(out, l.Color);
    out.Put(l.Linear);
    out.Put(l.Quadratic);
    out.Put(l.ConeAngle);
  }
  out.Put(model.TicksPerSecond);
  PutChannels(out, model.Channels, model.MorphChannels);
  out.Put(model.Up.Index);
  out.Put(uint8_t(model.Up.Negative));
  out.Put(model.UpDeclaredBy);
  out.Put(uint64_t(model.AnimationNames.size()));
  for (const std::string& name : model.AnimationNames) out.Put(name);
  // Holds one entry fewer than the names when there are any, as the first animation's channels
  // were written above; DecodeModel checks this relation.
  out.Put(uint64_t(model.MoreAnimations.size()));
  for (const TImportedAnimation& a : model.MoreAnimations) {
    out.Put(a.TicksPerSecond);
    PutChannels(out, a.Channels, a.MorphChannels);
  }
  return out.Take();
}

namespace {

// `materials` is the length of the model's material list. When that list is empty, any
// MaterialIndex is accepted.
void CheckMesh(const TImportedMesh& m, size_t materials) {
  // VertexCount rounds down, so n is exact only once the next line has ruled out a remainder. The
  // later checks build on it.
  const size_t n = m.VertexCount();
  if (m.Positions.size() % 3) Fail("mesh '" + m.Name + "' has a partial vertex");
  // Each optional attribute is either absent or complete: a mesh of 4 vertices has 0 or 12 normal
  // floats, 0 or 8 for each set of texture coordinates, and 0 or 16 color floats.
  if ((!m.Normals.empty() && m.Normals.size() != 3 * n) || (!m.TexCoords0.empty() && m.TexCoords0.size() != 2 * n) ||
      (!m.TexCoords1.empty() && m.TexCoords1.size() != 2 * n) || (!m.Colors.empty() && m.Colors.size() != 4 * n))
    Fail("mesh '" + m.Name + "' has attributes for another vertex count");
  if (m.Indexes.size() % 3) Fail("mesh '" + m.Name + "' has a partial triangle");
  for (uint32_t i : m.Indexes)
    if (i >= n) Fail("mesh '" + m.Name + "' has index " + std::to_string(i) + " of " + std::to_string(n) + " vertices");
  if (m.MaterialIndex >= materials && materials > 0) Fail("mesh '" + m.Name + "' names a missing material");
  for (const TImportedBone& b : m.Bones) {
    // Weights run parallel to Vertices, so a reader may walk both with one index.
    if (b.Weights.size() != b.Vertices.size())
      Fail("joint '" + b.Node + "' of mesh '" + m.Name + "' has weights for another vertex count");
    for (uint32_t v : b.Vertices)
      if (v >= n) Fail("joint '" + b.Node + "' of mesh '" + m.Name + "' moves vertex " + std::to_string(v) + " of " + std::to_string(n));
    for (float v : b.Offset)
      if (!std::isfinite(v)) Fail("joint '" + b.Node + "' of mesh '" + m.Name + "' has a bind matrix that is not finite");
  }
  for (const TImportedMorphTarget& t : m.MorphTargets)
    if ((!t.Positions.empty() && t.Positions.size() != 3 * n) || (!t.Normals.empty() && t.Normals.size() != 3 * n))
      Fail("morph target '" + t.Name + "' of mesh '" + m.Name + "' has another vertex count");
}

void CheckMorphChannel(const TImportedMorphChannel& c) {
  // The cast keeps the product in 64 bits also where size_t is narrower. 3 targets and 5 times
  // need 15 weights; without times there must be none.
  if (c.Weights.size() != uint64_t(c.TargetCount) * c.Times.size())
    Fail("the morph weights of '" + c.Node + "' do not match their keys");
}

// Needs the complete lists of nodes and meshes, so it runs after everything has been read.
void CheckNodes(const TImportedModel& model) {
  for (size_t i = 0; i < model.Nodes.size(); ++i) {
    const TImportedNode& node = model.Nodes[i];
    // Parents come first: this also rules out cycles.
    if (i == 0 ? node.Parent != -1 : node.Parent < 0 || size_t(node.Parent) >= i)
      Fail("node '" + node.Name + "' has a bad parent");
    for (uint32_t mesh : node.Meshes)
      if (mesh >= model.Meshes.size()) Fail("node '" + node.Name + "' names a missing mesh");
    for (float v : node.Local)
      if (!std::isfinite(v)) Fail("node '" + node.Name + "' has a transform that is not finite");
  }
}

void CheckImage(const TImportedImage& i) {
  // Texels take 4 bytes each, so a 64 x 32 image needs 8192. With width 0 the data is a compressed
  // file, whose length says nothing about its size in pixels, and nothing is compared.
  if (i.Width > 0 && uint64_t(i.Width) * i.Height * 4 != i.Data.size())
    Fail("embedded image '" + i.Name + "' does not hold its texels");
}

void GetChannels(TDecoder& in, std::vector<TImportedChannel>& channels,
                 std::vector<TImportedMorphChannel>& morphChannels) {
  // The shortest channel has an empty name and no keys: three lengths, 24 bytes. The 8 asked for
  // is a lower bound, and each field read afterwards is checked again.
  channels.resize(size_t(in.Count(8)));
  for (TImportedChannel& x : channels) {
    in.Get(x.Node);
    in.Get(x.Positions);
    in.Get(x.Rotations);
  }
  morphChannels.resize(size_t(in.Count(8)));
  for (TImportedMorphChannel& x : morphChannels) {
    in.Get(x.Node);
    in.Get(x.TargetCount);
    in.Get(x.Times);
    in.Get(x.Weights);
    // Checked here, as it depends on nothing outside the channel.
    CheckMorphChannel(x);
  }
}

}  // namespace

// Builds the result in a local model and hands it over at the very end, so on failure the caller's
// `model` keeps what it had. Only EDecode becomes a false return; other exceptions, such as
// std::bad_alloc, pass to the caller.
bool DecodeModel(const uint8_t* data, size_t size, TImportedModel& model, std::string& error,
                 const TImportLimits& limits) {
  try {
    TDecoder in(data, size);
    TImportedModel m;
    uint32_t magic = 0;
    in.Get(magic);
    if (magic != kModelMagic) Fail("not model data");
    // The smallest record of each list is well above 8 bytes, so Count(8) bounds every
    // list by the bytes left before anything is allocated.
    m.Meshes.resize(size_t(in.Count(8)));
    for (TImportedMesh& x : m.Meshes) {
      in.Get(x.Name);
      in.Get(x.MaterialIndex);
      in.Get(x.Positions);
      in.Get(x.Normals);
      in.Get(x.TexCoords0);
      in.Get(x.TexCoords1);
      in.Get(x.Colors);
      in.Get(x.Indexes);
      x.Bones.resize(size_t(in.Count(8)));
      for (TImportedBone& b : x.Bones) {
        in.Get(b.Node);
        GetArray(in, b.Offset);
        in.Get(b.Vertices);
        in.Get(b.Weights);
      }
      x.MorphTargets.resize(size_t(in.Count(8)));
      for (TImportedMorphTarget& t : x.MorphTargets) {
        in.Get(t.Name);
        in.Get(t.Positions);
        in.Get(t.Normals);
        in.Get(t.Weight);
      }
    }
    m.Materials.resize(size_t(in.Count(8)));
    for (TImportedMaterial& x : m.Materials) {
      in.Get(x.Name);
      GetArray(in, x.Ambient);
      GetArray(in, x.Diffuse);
      GetArray(in, x.Specular);
      GetArray(in, x.Emission);
      in.Get(x.Shininess);
      in.Get(x.Opacity);
      uint8_t twoSided = 0;
      in.Get(twoSided);
      x.TwoSided = twoSided != 0;
      in.Get(x.DiffuseTexture);
    }
    m.Images.resize(size_t(in.Count(8)));
    for (TImportedImage& x : m.Images) {
      in.Get(x.Name);
      in.Get(x.FormatHint);
      in.Get(x.Width);
      in.Get(x.Height);
      in.Get(x.Data);
      // An image refers to no other list, so it can be checked at once. Meshes must wait, because
      // the materials they name come later in the data.
      CheckImage(x);
    }
    m.Nodes.resize(size_t(in.Count(8)));
    for (TImportedNode& x : m.Nodes) {
      in.Get(x.Name);
      in.Get(x.Parent);
      GetArray(in, x.Local);
      in.Get(x.Meshes);
    }
    m.Cameras.resize(size_t(in.Count(8)));
    for (TImportedCamera& x : m.Cameras) {
      in.Get(x.Name);
      in.Get(x.FovY);
      in.Get(x.Near);
      in.Get(x.Far);
    }
    m.Lights.resize(size_t(in.Count(8)));
    for (TImportedLight& x : m.Lights) {
      in.Get(x.Name);
      in.Get(x.Kind);
      GetArray(in, x.Color);
      in.Get(x.Linear);
      in.Get(x.Quadratic);
      in.Get(x.ConeAngle);
    }
    in.Get(m.TicksPerSecond);
    GetChannels(in, m.Channels, m.MorphChannels);
    uint8_t negative = 0;
    in.Get(m.Up.Index);
    in.Get(negative);
    // Stricter than TwoSided above, where any nonzero byte means true: here only 0 and 1 are
    // accepted. Index is checked because code that turns it into a letter or a component relies on
    // 0 to 2.
    if (m.Up.Index > 2 || negative > 1) Fail("the up axis is none of x, y and z");
    m.Up.Negative = negative != 0;
    in.Get(m.UpDeclaredBy);
    // An empty name still takes its 8-byte length, so 8 is exactly the smallest record here.
    m.AnimationNames.resize(size_t(in.Count(8)));
    for (std::string& name : m.AnimationNames) in.Get(name);
    // A record without channels is 24 bytes: the tick rate and two counts.
    m.MoreAnimations.resize(size_t(in.Count(16)));
    for (TImportedAnimation& a : m.MoreAnimations) {
      in.Get(a.TicksPerSecond);
      GetChannels(in, a.Channels, a.MorphChannels);
    }
    // The first animation's channels lie in the model itself, hence the + 1. Three names need two
    // further animations; one name or none needs zero, since the model's own channel lists exist,
    // perhaps empty, even without an animation.
    if (m.MoreAnimations.size() + 1 != std::max<size_t>(m.AnimationNames.size(), 1))
      Fail("the model names " + std::to_string(m.AnimationNames.size()) + " animations and carries " +
           std::to_string(m.MoreAnimations.size() + 1));
    // Bytes left over mean that writer and reader disagree about the layout, even if every field
    // so far looked plausible.
    if (!in.AtEnd()) Fail("model data goes on after its end");
    // Guarantees that node 0, the root, exists. A model without meshes is accepted.
    if (m.Nodes.empty()) Fail("the model has no nodes");
    for (const TImportedMesh& mesh : m.Meshes) CheckMesh(mesh, m.Materials.size());
    CheckNodes(m);
    // The limits come last, when all lists are complete and can be totalled; until then the length
    // of the input bounds the counts.
    if (std::string tooLarge = CheckModelLimits(m, limits); !tooLarge.empty()) Fail("the model is too large: " + tooLarge);
    model = std::move(m);
    return true;
  } catch (const EDecode& e) {
    error = e.what();
    return false;
  }
}
