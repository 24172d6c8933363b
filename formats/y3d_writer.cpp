/*
 * Turns in-memory scene descriptions into the bytes of a .y3d file. The payload functions lay out
 * the body of one chunk kind each and know nothing of chunk headers; the TY3dWriter methods put
 * headers around them. Open appends a header with a zero size, the payload follows, and Close goes
 * back to fill in the size, so the two must be paired around everything a chunk contains. All
 * chunks gather in one growing buffer, out_, in the order of the Add calls, and reach the disk
 * when SaveToFile is called.
 */
#include "formats/y3d_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "scene/primitive.h"

// Asks a throwaway TgrPrimitive for the layout, so the stride written to files follows the same
// rule the scene's own meshes use. The result counts floats, not bytes.
int32_t Y3dVertexStride(uint32_t format) {
  TgrPrimitive layout;
  layout.SetFormat(format);
  return layout.Stride();
}

namespace {

// The braced list refuses narrowing from a wider variable, which is why callers cast each size()
// to int32_t explicitly.
void WriteInts(TStreamWriter& out, std::initializer_list<int32_t> values) {
  for (int32_t v : values) out.Write(v);
}

void WriteFloats(TStreamWriter& out, std::initializer_list<float> values) {
  for (float v : values) out.Write(v);
}

void WriteColor(TStreamWriter& out, const TColor4f& c) { WriteFloats(out, {c.r, c.g, c.b, c.a}); }

// Copies the elements exactly as they lie in memory, so T must be a plain type without pointers or
// padding. No count is written here; a caller whose reader needs one writes it beforehand.
template <typename T>
void WriteVector(TStreamWriter& out, const std::vector<T>& values) {
  if (!values.empty()) out.WriteBytes(values.data(), values.size() * sizeof(T));
}

std::string Described(const TY3dNodeHead& head) { return "'" + head.Name + "'"; }

}  // namespace

// Three ints, the name's length in bytes, then the name without a terminator: "Trumpet" makes a
// head of 16 + 7 = 23 bytes.
void WriteNodeHead(TStreamWriter& out, const TY3dNodeHead& head) {
  WriteInts(out, {head.ID, head.Parent, head.Reserved, int32_t(head.Name.size())});
  out.WriteBytes(head.Name.data(), head.Name.size());
}

void WriteMeshPayload(TStreamWriter& out, const TY3dMesh& mesh) {
  int32_t stride = Y3dVertexStride(mesh.Format);
  // A stride of 0 is tested first because the modulo would otherwise divide by zero; such a format
  // is accepted only with no vertices at all.
  if (stride == 0 ? !mesh.Vertices.empty() : mesh.Vertices.size() % size_t(stride) != 0)
    throw std::invalid_argument("mesh " + Described(mesh.Head) + ": " + std::to_string(mesh.Vertices.size()) +
                                " floats are not whole vertices of " + std::to_string(stride) + " floats");
  // The file stores whole vertices, not floats: 24 floats at a stride of 8 give 3.
  int32_t vertexCount = stride == 0 ? 0 : int32_t(mesh.Vertices.size() / size_t(stride));
  WriteNodeHead(out, mesh.Head);
  WriteFloats(out, {mesh.Position.x, mesh.Position.y, mesh.Position.z});
  WriteFloats(out, {mesh.Rotation.x, mesh.Rotation.y, mesh.Rotation.z, mesh.Rotation.w});
  out.Write(mesh.Format);
  // The three counts precede their arrays, since nothing else marks where vertices end and indexes
  // begin.
  WriteInts(out, {vertexCount, int32_t(mesh.Indexes.size()), int32_t(mesh.Faces.size())});
  WriteVector(out, mesh.Vertices);
  WriteVector(out, mesh.Indexes);
  for (const TY3dFaceGroup& g : mesh.Faces) WriteInts(out, {g.Mode, g.MaterialIndex, g.FirstIndex, g.IndexCount});
}

void WriteMaterialPayload(TStreamWriter& out, const TY3dMaterial& material) {
  WriteNodeHead(out, material.Head);
  WriteInts(out, {material.Shading, material.TwoSided, material.Wire});
  out.Write(material.WireWidth);
  WriteColor(out, material.Ambient);
  WriteColor(out, material.Diffuse);
  WriteColor(out, material.Specular);
  WriteColor(out, material.Emission);
  WriteFloats(out, {material.Shininess, material.SpecularLevel, 0, 0});
}

// Unlike a material or a texture, a map has no node head: its payload starts directly with the
// kind.
void WriteMapPayload(TStreamWriter& out, const TY3dMap& map) {
  WriteInts(out, {map.Kind, map.TextureIndex});
  WriteFloats(out, {map.FirstPair[0], map.FirstPair[1], map.SecondPair[0], map.SecondPair[1]});
}

void WriteTexturePayload(TStreamWriter& out, const TY3dTexture& texture) {
  WriteNodeHead(out, texture.Head);
  if (texture.Pixels.empty()) {
    out.Write(int32_t(0));  // not embedded: the name is an image file
    return;
  }
  // Negative dimensions are clamped to 0 before the cast, which would turn them into huge sizes.
  // The product is then 0 and cannot match the non-empty pixels, so they are refused. A 4x2 image
  // of 3 components needs 24 bytes.
  size_t expected = size_t(std::max(texture.Width, 0)) * size_t(std::max(texture.Height, 0)) *
                    size_t(std::max(texture.Components, 0));
  if (texture.Pixels.size() != expected)
    throw std::invalid_argument("texture " + Described(texture.Head) + ": " + std::to_string(texture.Pixels.size()) +
                                " pixel bytes for " + std::to_string(texture.Width) + "x" +
                                std::to_string(texture.Height) + "x" + std::to_string(texture.Components));
  // The leading 1 marks embedded pixels, the counterpart of the 0 written above, after which no
  // dimensions follow.
  WriteInts(out, {1, texture.Width, texture.Height, texture.Components, texture.BitsPerComponent});
  WriteVector(out, texture.Pixels);
}

void WriteTransformPayload(TStreamWriter& out, const TY3dTransform& t) {
  out.Write(t.Target);
  WriteFloats(out, {t.Position.x, t.Position.y, t.Position.z});
  WriteFloats(out, {t.Rotation.x, t.Rotation.y, t.Rotation.z, t.Rotation.w});
  WriteFloats(out, {t.Scale.x, t.Scale.y, t.Scale.z});
}

void WriteAnimTransformPayload(TStreamWriter& out, const TY3dAnimTransform& anim) {
  // Kind 4 keys carry position and rotation, 7 floats; keys of other kinds carry the position
  // alone.
  int32_t needed = anim.Kind == 4 ? 7 : 3;
  int32_t floatsPerKey = anim.FloatsPerKey > 0 ? anim.FloatsPerKey : needed;
  WriteInts(out, {anim.ID, anim.Target, anim.Kind, anim.Format, floatsPerKey, int32_t(anim.Keys.size()),
                  anim.FrameStep});
  for (const TY3dAnimKey& key : anim.Keys) {
    float record[7] = {key.Position.x, key.Position.y, key.Position.z,
                       key.Rotation.x, key.Rotation.y, key.Rotation.z, key.Rotation.w};
    // Floats beyond the needed ones are zeros, which also keeps the index inside record. Kind 4
    // with FloatsPerKey 9 writes 7 values and 2 zeros; with 3 it writes just the position.
    for (int32_t i = 0; i < floatsPerKey; ++i) out.Write(i < needed ? record[i] : 0.0f);
  }
}

void WriteCameraPayload(TStreamWriter& out, const TY3dCamera& camera) {
  WriteNodeHead(out, camera.Head);
  WriteFloats(out, {camera.FieldOfView, camera.Far, camera.Near, 0});
}

void WriteLightPayload(TStreamWriter& out, const TY3dLight& light) {
  WriteNodeHead(out, light.Head);
  // The light body is a fixed block of 24 words, 96 bytes. Words not set below stay zero but are
  // still written, so later fields keep their places.
  uint32_t words[24] = {};
  auto setInt = [&](int word, int32_t v) { std::memcpy(&words[word], &v, 4); };
  // Copies the bit pattern; a plain assignment would convert the value to an integer and lose the
  // fraction.
  auto setFloat = [&](int word, float v) { std::memcpy(&words[word], &v, 4); };
  setInt(2, light.Spot ? 1 : 0);
  setInt(3, light.Directional ? 1 : 0);
  setFloat(4, light.Color.r);
  setFloat(5, light.Color.g);
  setFloat(6, light.Color.b);
  setFloat(7, light.Multiplier);
  setInt(10, light.Diffuse ? 1 : 0);
  setInt(11, light.Specular ? 1 : 0);
  setInt(12, light.Attenuated ? 1 : 0);
  setFloat(14, light.AttenuationDistance);
  setFloat(16, light.ConeAngle);
  out.WriteBytes(words, sizeof words);
}

void WriteSkinPayload(TStreamWriter& out, const TY3dSkin& skin) {
  // The file holds a single joint count for both arrays, so a difference in length could not be
  // expressed and would shift everything after them.
  if (skin.InverseBind.size() != skin.Joints.size())
    throw std::invalid_argument("skin of mesh " + std::to_string(skin.Target) + ": " +
                                std::to_string(skin.InverseBind.size()) + " inverse bind matrices for " +
                                std::to_string(skin.Joints.size()) + " joints");
  WriteInts(out, {skin.Target, int32_t(skin.Joints.size()), int32_t(skin.Influences.size())});
  WriteVector(out, skin.Joints);
  for (const TMat4& m : skin.InverseBind) out.WriteBytes(m.m, sizeof m.m);
  for (const TgrInfluence& influence : skin.Influences) {
    // Joint and Weight are written separately, so the file depends on these two arrays and not on
    // the layout of the whole struct.
    out.WriteBytes(influence.Joint, sizeof influence.Joint);
    out.WriteBytes(influence.Weight, sizeof influence.Weight);
  }
}

void WriteClipPayload(TStreamWriter& out, const TY3dClip& clip) {
  WriteInts(out, {int32_t(clip.Name.size())});
  out.WriteBytes(clip.Name.data(), clip.Name.size());
  // A clip of the file's own animation writes flag 1 and a track count of 0, even if Tracks is
  // filled. Otherwise the tracks follow as bare payloads without chunk headers; each states its
  // own key count and floats per key, which tells where it ends.
  WriteInts(out, {clip.FileOwn ? 1 : 0, clip.FileOwn ? 0 : int32_t(clip.Tracks.size())});
  if (!clip.FileOwn)
    for (const TY3dAnimTransform& track : clip.Tracks) WriteAnimTransformPayload(out, track);
}

void WriteMorphPayload(TStreamWriter& out, const TY3dMorph& morph) {
  // The key count is stored once for the whole morph, so the first target sets it and the others
  // must agree. Every target is checked before the first byte of the payload is written.
  const size_t keys = morph.Targets.empty() ? 0 : morph.Targets[0].Weights.size();
  for (const TY3dMorphTarget& target : morph.Targets) {
    const size_t floats = target.PositionOffsets.size();
    if (target.Weights.size() != keys || floats % 3 != 0 ||
        (!target.NormalOffsets.empty() && target.NormalOffsets.size() != floats))
      throw std::invalid_argument("morph target '" + target.Name + "' of mesh " + std::to_string(morph.Target) +
                                  ": weights or offsets that do not match");
  }
  WriteInts(out, {morph.Target, int32_t(morph.Targets.size()), morph.FrameStep, int32_t(keys)});
  for (const TY3dMorphTarget& target : morph.Targets) {
    WriteInts(out, {int32_t(target.Name.size())});
    out.WriteBytes(target.Name.data(), target.Name.size());
    // Stores vertices, not floats: 12 offsets are 4 vertices. The flag says whether normal
    // offsets, equal in number to the position offsets, come last.
    WriteInts(out, {int32_t(target.PositionOffsets.size() / 3), target.NormalOffsets.empty() ? 0 : 1});
    WriteVector(out, target.Weights);
    WriteVector(out, target.PositionOffsets);
    WriteVector(out, target.NormalOffsets);
  }
}

// ---- TY3dWriter ------------------------------------------------------------------------

size_t TY3dWriter::Open(uint32_t chunkType, uint32_t magic) {
  // The header's position serves as the handle for Close. Being an offset and not a pointer, it
  // stays valid while the buffer grows.
  size_t start = out_.Size();
  WriteChunkHeader(out_, {magic, chunkType, 0, 0, 0});
  return start;
}

// The size sits 16 bytes into the header and counts the header itself: a chunk opened at 100 and
// closed at 150 gets 50 written at byte 116.
void TY3dWriter::Close(size_t chunkStart) { out_.Patch32(chunkStart + 16, uint32_t(out_.Size() - chunkStart)); }

// Close is not called, so the size field stays 0.
TY3dWriter& TY3dWriter::AddBareHeader(uint32_t chunkType, uint32_t magic) {
  WriteChunkHeader(out_, {magic, chunkType, 0, 0, 0});
  return *this;
}

TY3dWriter& TY3dWriter::AddRaw(uint32_t chunkType, const std::vector<uint8_t>& payload, uint32_t magic) {
  size_t start = Open(chunkType, magic);
  WriteVector(out_, payload);
  Close(start);
  return *this;
}

namespace {

// Serves chunks with nothing nested in them; the payload function must take exactly the type of
// the value, as T is deduced from both.
template <typename T>
void AddChunk(TY3dWriter& writer, uint32_t chunkType, const T& value, void (*payload)(TStreamWriter&, const T&)) {
  size_t start = writer.Open(chunkType);
  payload(writer.Raw(), value);
  writer.Close(start);
}

}  // namespace

TY3dWriter& TY3dWriter::Add(const TY3dMesh& mesh) {
  AddChunk(*this, MESH, mesh, &WriteMeshPayload);
  return *this;
}

TY3dWriter& TY3dWriter::Add(const TY3dMaterial& material) {
  size_t start = Open(MTRL);
  WriteMaterialPayload(out_, material);
  // The map goes in before Close, so it becomes a chunk nested in the material's, and the
  // material's size includes it.
  if (material.Map) Add(*material.Map);
  Close(start);
  return *this;
}

TY3dWriter& TY3dWriter::Add(const TY3dMap& map) {
  AddChunk(*this, MMAP, map, &WriteMapPayload);
  return *this;
}

TY3dWriter& TY3dWriter::Add(const TY3dTexture& texture) {
  AddChunk(*this, TXTR, texture, &WriteTexturePayload);
  return *this;
}

TY3dWriter& TY3dWriter::Add(const TY3dTransform& transform) {
  AddChunk(*this, IPRS, transform, &WriteTransformPayload);
  return *this;
}

TY3dWriter& TY3dWriter::Add(const TY3dAnimTransform& anim) {
  AddChunk(*this, CTRL, anim, &WriteAnimTransformPayload);
  return *this;
}

TY3dWriter& TY3dWriter::Add(const TY3dCamera& camera) {
  AddChunk(*this, CAMR, camera, &WriteCameraPayload);
  return *this;
}

TY3dWriter& TY3dWriter::Add(const TY3dLight& light) {
  AddChunk(*this, LGHT, light, &WriteLightPayload);
  return *this;
}

TY3dWriter& TY3dWriter::Add(const TY3dSkin& skin) {
  AddChunk(*this, SKIN, skin, &WriteSkinPayload);
  return *this;
}

TY3dWriter& TY3dWriter::Add(const TY3dMorph& morph) {
  AddChunk(*this, MRPH, morph, &WriteMorphPayload);
  return *this;
}

TY3dWriter& TY3dWriter::Add(const TY3dClip& clip) {
  AddChunk(*this, CLIP, clip, &WriteClipPayload);
  return *this;
}

void TY3dWriter::SaveToFile(const std::string& fileName) {
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  const auto& bytes = out_.Bytes();
  if (file) file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // If opening failed the write is skipped and the stream is still in its failed state, so this
  // one test reports that case as well as a failed write.
  if (!file) throw std::runtime_error("Cannot write file " + fileName);
}
