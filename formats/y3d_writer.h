// y3d_writer.h: writes .y3d scene files from plain structs, for the content
// generators and the tests.
//
//   TY3dWriter w;
//   TY3dMesh bell;
//   bell.Head = {1, 0, 0, "Trumpet"};                 // ID, Parent, Reserved, Name
//   bell.Format = vfPosition3 | vfNormal;
//   bell.Vertices = {...}; bell.Indexes = {...}; bell.Faces = {{GL_TRIANGLES, 0, 0, 36}};
//   w.Add(bell);
//   TY3dMaterial brass;
//   brass.Map = TY3dMap{1, 0};                        // Kind 1, texture 0
//   w.Add(brass);
//   w.SaveToFile("trumpet.y3d");
//
// (GCC's -Wextra warns about designated initialisers that leave members out; tests
// that use them switch -Wmissing-field-initializers off.)
//
// Each Add writes one complete chunk at the current level: top level, or nested
// inside a chunk opened with Open and finished with Close (the loader reads one nested
// chunk per chunk; a material's map is written nested by Add itself). Counts are taken
// from the vectors; what the writer writes, TgrLoader reads back to the same nodes.
// Open/Close and Raw() write anything else, malformed files for tests included.
//
// A struct that cannot be written as given (vertex floats that are not whole
// vertices, pixels that do not match the image size, a skin with more or fewer
// matrices than joints, morph targets whose lists disagree) raises
// std::invalid_argument. Values themselves are written as given, bad ones included,
// so tests can make files the loader must refuse.
// No GL, no global state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/chunk.h"
#include "math/color.h"
#include "math/geometry.h"
#include "scene/skin.h"
#include "scene/stream.h"

// The head MESH, MTRL, TXTR, CAMR and LGHT payloads start with.
struct TY3dNodeHead {
  int32_t ID = 0;
  int32_t Parent = 0;    // ID of the mesh this one hangs under
  int32_t Reserved = 0;
  std::string Name;
};

struct TY3dFaceGroup {
  int32_t Mode = 4;  // GL_TRIANGLES
  int32_t MaterialIndex = 0;
  int32_t FirstIndex = 0;
  int32_t IndexCount = 0;
};

struct TY3dMesh {
  TY3dNodeHead Head;
  TVec3 Position;                 // stored, not used for painting
  TVec4 Rotation{0, 0, 0, 1};     // x, y, z, w; stored, not used for painting
  uint32_t Format = 0x2;          // vertex layout bits (vfPosition3 ...)
  std::vector<float> Vertices;    // whole vertex records of Y3dVertexStride(Format) floats
  std::vector<uint32_t> Indexes;
  std::vector<TY3dFaceGroup> Faces;
};

struct TY3dMap {
  int32_t Kind = 0;           // 1: modulate, blended by alpha for 32-bit images
  int32_t TextureIndex = 0;   // among the file's top-level TXTR chunks, from 0
  float FirstPair[2] = {};
  float SecondPair[2] = {};
};

struct TY3dMaterial {
  TY3dNodeHead Head;
  int32_t Shading = 1;        // 0 flat, 1..3 smooth
  int32_t TwoSided = 0;
  int32_t Wire = 0;
  float WireWidth = 1;
  TColor4f Ambient{0.2f, 0.2f, 0.2f, 1};
  TColor4f Diffuse{0.8f, 0.8f, 0.8f, 1};
  TColor4f Specular{0, 0, 0, 1};
  TColor4f Emission{0, 0, 0, 1};
  float Shininess = 0.1f;     // read as Shininess x 100
  float SpecularLevel = 1;    // scales Specular's r, g, b when read
  std::optional<TY3dMap> Map;  // written as the nested MMAP chunk
};

// A texture map: embedded pixels when Pixels is not empty, else Head.Name names an
// image file the loader reads.
struct TY3dTexture {
  TY3dNodeHead Head;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Components = 4;        // 3: r, g, b; 4: r, g, b, a
  int32_t BitsPerComponent = 8;
  std::vector<uint8_t> Pixels;   // Height rows of Width x Components bytes; the loader
                                 // turns them upside down, as GL wants the bottom row first
};

// A static transform (IPRS) of the mesh whose ID is Target.
struct TY3dTransform {
  int32_t Target = 0;
  TVec3 Position;
  TVec4 Rotation{0, 0, 0, 1};  // x, y, z, w
  TVec3 Scale{1, 1, 1};        // stored, not used
};

struct TY3dAnimKey {
  TVec3 Position;
  TVec4 Rotation{0, 0, 0, 1};  // x, y, z, w; written for kind 4 only
};

// An animated transform (CTRL) of the mesh whose ID is Target.
struct TY3dAnimTransform {
  int32_t ID = 0;
  int32_t Target = 0;
  int32_t Kind = 4;           // 2: position keys, 4: position and rotation keys
  int32_t Format = 1;
  int32_t FloatsPerKey = 0;   // 0: just what the kind needs (3 or 7); more pads with zeros
  int32_t FrameStep = 160;
  std::vector<TY3dAnimKey> Keys;
};

struct TY3dCamera {
  TY3dNodeHead Head;
  float FieldOfView = 45;  // read as FovY = FieldOfView x 7/9
  float Far = 1000;
  float Near = 1;
};

struct TY3dLight {
  TY3dNodeHead Head;
  bool Spot = false;
  bool Directional = false;
  TColor3f Color{1, 1, 1};
  float Multiplier = 1;
  bool Diffuse = true;
  bool Specular = true;
  bool Attenuated = false;
  float AttenuationDistance = 0;  // quadratic attenuation 1 / (d / 2)^2
  float ConeAngle = 0;            // spotlights: cutoff is half of it
};

// A skin (SKIN) binding the vertices of the mesh whose ID is Target to joints, the
// meshes whose IDs Joints lists.
struct TY3dSkin {
  int32_t Target = 0;
  std::vector<int32_t> Joints;
  std::vector<TMat4> InverseBind;        // one a joint, OpenGL element order
  std::vector<TgrInfluence> Influences;  // one a vertex of the target
};

struct TY3dMorphTarget {
  std::string Name;
  std::vector<float> Weights;          // weight track: key k at k x the morph's FrameStep
  std::vector<float> PositionOffsets;  // 3 a vertex
  std::vector<float> NormalOffsets;    // 3 a vertex, or empty
};

// Morph targets (MRPH) of the mesh whose ID is Target; every target has as many
// Weights as the others.
struct TY3dMorph {
  int32_t Target = 0;
  int32_t FrameStep = 2;
  std::vector<TY3dMorphTarget> Targets;
};

// A named animation (CLIP): the file's own CTRL chunks (FileOwn, no tracks written), or
// another animation whose tracks replace those of the transforms their Target names.
struct TY3dClip {
  std::string Name;
  bool FileOwn = false;
  std::vector<TY3dAnimTransform> Tracks;
};

// Floats per vertex record of a mesh Format (the mesh's own layout rules).
int32_t Y3dVertexStride(uint32_t format);

// Payload writers: the chunk body after the 20-byte header, without nested chunks.
void WriteNodeHead(TStreamWriter& out, const TY3dNodeHead& head);
void WriteMeshPayload(TStreamWriter& out, const TY3dMesh& mesh);
void WriteMaterialPayload(TStreamWriter& out, const TY3dMaterial& material);
void WriteMapPayload(TStreamWriter& out, const TY3dMap& map);
void WriteTexturePayload(TStreamWriter& out, const TY3dTexture& texture);
void WriteTransformPayload(TStreamWriter& out, const TY3dTransform& transform);
void WriteAnimTransformPayload(TStreamWriter& out, const TY3dAnimTransform& anim);
void WriteCameraPayload(TStreamWriter& out, const TY3dCamera& camera);
void WriteLightPayload(TStreamWriter& out, const TY3dLight& light);
void WriteSkinPayload(TStreamWriter& out, const TY3dSkin& skin);
void WriteMorphPayload(TStreamWriter& out, const TY3dMorph& morph);
void WriteClipPayload(TStreamWriter& out, const TY3dClip& clip);

class TY3dWriter {
 public:
  TY3dWriter& Add(const TY3dMesh& mesh);
  TY3dWriter& Add(const TY3dMaterial& material);  // its Map, if any, nested inside
  TY3dWriter& Add(const TY3dMap& map);
  TY3dWriter& Add(const TY3dTexture& texture);
  TY3dWriter& Add(const TY3dTransform& transform);
  TY3dWriter& Add(const TY3dAnimTransform& anim);
  TY3dWriter& Add(const TY3dCamera& camera);
  TY3dWriter& Add(const TY3dLight& light);
  TY3dWriter& Add(const TY3dSkin& skin);
  TY3dWriter& Add(const TY3dMorph& morph);
  TY3dWriter& Add(const TY3dClip& clip);

  // Starts a chunk (header with Size 0) and returns its offset; Close(offset) sets
  // its Size to everything written since. Chunks opened inside nest.
  size_t Open(uint32_t chunkType, uint32_t magic = GOAT);
  void Close(size_t chunkStart);
  // A bare 20-byte header whose Size is 0.
  TY3dWriter& AddBareHeader(uint32_t chunkType, uint32_t magic = GOAT);
  // A chunk of any kind with the given payload bytes.
  TY3dWriter& AddRaw(uint32_t chunkType, const std::vector<uint8_t>& payload, uint32_t magic = GOAT);

  TStreamWriter& Raw() { return out_; }
  const std::vector<uint8_t>& Bytes() { return out_.Bytes(); }
  // Writes the bytes to `fileName`; raises std::runtime_error naming the file when it
  // cannot be written.
  void SaveToFile(const std::string& fileName);

 private:
  TStreamWriter out_;
};
