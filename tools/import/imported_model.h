// imported_model.h: a model as the importer hands it from the parsing process to the
// writing one: plain vectors, no assimp types.
//
//   TImportedModel model;                      // filled by ReadModelWithAssimp
//   std::vector<uint8_t> bytes = EncodeModel(model);
//   TImportedModel back;
//   std::string error;
//   if (!DecodeModel(bytes.data(), bytes.size(), back, error)) ...   // never trusts the bytes
//
// Matrices are row-major 4x4 as assimp keeps them (translation in the last column).
// Quaternions are (w, x, y, z). Times of animation keys are in the animation's ticks.
// Indexes of a mesh are triangles, three per face. DecodeModel checks every count
// against the bytes left and every index against what it refers to, so the writing
// side can use the model without further checks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A joint of a skin: the node that moves it and the vertices that follow it.
struct TImportedBone {
  std::string Node;                // the node of this name places the joint
  std::array<float, 16> Offset{};  // row-major: mesh space to the joint's space in the bind pose
  std::vector<uint32_t> Vertices;  // vertices it moves
  std::vector<float> Weights;      // one a vertex above
};

// A morph target: where every vertex of the mesh goes at weight 1.
struct TImportedMorphTarget {
  std::string Name;
  std::vector<float> Positions;  // 3 a vertex (the target's own positions, not offsets); empty:
                                 // the file's target had another vertex count than its mesh
  std::vector<float> Normals;    // 3 a vertex, or empty
  float Weight = 0;              // when no animation drives it
};

struct TImportedMesh {
  std::string Name;
  uint32_t MaterialIndex = 0;
  std::vector<float> Positions;  // 3 a vertex
  std::vector<float> Normals;    // 3 a vertex, or empty
  std::vector<float> TexCoords0;  // 2 a vertex (u, v), or empty
  std::vector<float> TexCoords1;  // 2 a vertex, or empty
  std::vector<float> Colors;     // 4 a vertex (r, g, b, a), or empty
  std::vector<uint32_t> Indexes;  // triangles
  std::vector<TImportedBone> Bones;
  std::vector<TImportedMorphTarget> MorphTargets;

  size_t VertexCount() const { return Positions.size() / 3; }
};

struct TImportedMaterial {
  std::string Name;
  std::array<float, 3> Ambient{0.2f, 0.2f, 0.2f};
  std::array<float, 3> Diffuse{0.8f, 0.8f, 0.8f};
  std::array<float, 3> Specular{0, 0, 0};
  std::array<float, 3> Emission{0, 0, 0};
  float Shininess = 0;  // Phong exponent
  float Opacity = 1;
  bool TwoSided = false;
  std::string DiffuseTexture;  // file path as the model names it, "*N" for embedded N, or empty
};

// An image carried inside the model file.
struct TImportedImage {
  std::string Name;        // the file name the model gives it, may be empty
  std::string FormatHint;  // "png", "jpg", ... for compressed data
  uint32_t Width = 0;      // 0: Data holds a compressed file of FormatHint
  uint32_t Height = 0;
  std::vector<uint8_t> Data;  // compressed bytes, or Width x Height B, G, R, A texels, top row first
};

struct TImportedNode {
  std::string Name;
  int32_t Parent = -1;          // index of the parent node; -1 for the root (node 0)
  std::array<float, 16> Local;  // row-major
  std::vector<uint32_t> Meshes;
};

struct TImportedCamera {
  std::string Name;  // the node that places it
  float FovY = 45;   // degrees, vertical
  float Near = 0.1f;
  float Far = 1000;
};

struct TImportedLight {
  enum TKind : uint32_t { Point = 0, Directional = 1, Spot = 2 };
  std::string Name;  // the node that places it
  uint32_t Kind = Point;
  std::array<float, 3> Color{1, 1, 1};
  float Linear = 0, Quadratic = 0;  // attenuation factors
  float ConeAngle = 0;              // full cone, degrees
};

struct TImportedVectorKey {
  double Time = 0;
  std::array<float, 3> Value{};
};
struct TImportedQuatKey {
  double Time = 0;
  std::array<float, 4> Value{1, 0, 0, 0};  // w, x, y, z
};

struct TImportedChannel {
  std::string Node;
  std::vector<TImportedVectorKey> Positions;
  std::vector<TImportedQuatKey> Rotations;
};

// The animated weights of the morph targets of the meshes a node holds (or of the
// mesh of that name): TargetCount weights a key.
struct TImportedMorphChannel {
  std::string Node;
  uint32_t TargetCount = 0;
  std::vector<double> Times;
  std::vector<float> Weights;  // TargetCount a key, target after target
};

// An axis of the model's space, with its direction: +x, -x, +y, -y, +z or -z.
struct TImportedAxis {
  uint8_t Index = 1;  // 0 x, 1 y, 2 z
  bool Negative = false;

  bool operator==(const TImportedAxis&) const = default;
};

// "+y", "-z", ...
std::string AxisName(const TImportedAxis& axis);
// Reads "x", "+x", "-x", ... into `axis`; false for anything else.
bool ParseAxisName(const std::string& text, TImportedAxis& axis);

// An animation of the file after its first: its own clock, node channels and weights.
struct TImportedAnimation {
  double TicksPerSecond = 25;
  std::vector<TImportedChannel> Channels;
  std::vector<TImportedMorphChannel> MorphChannels;
};

struct TImportedModel {
  TImportedAxis Up;          // what the model's up is, as the file declares it (assimp's +y by default)
  std::string UpDeclaredBy;  // where Up comes from, for the user ("the file's UpAxis"); empty: assimp's convention
  std::vector<TImportedMesh> Meshes;
  std::vector<TImportedMaterial> Materials;
  std::vector<TImportedImage> Images;
  std::vector<TImportedNode> Nodes;  // parents before children, node 0 the root
  std::vector<TImportedCamera> Cameras;
  std::vector<TImportedLight> Lights;
  double TicksPerSecond = 25;
  std::vector<TImportedChannel> Channels;  // of the first animation
  std::vector<TImportedMorphChannel> MorphChannels;  // of the first animation
  std::vector<std::string> AnimationNames;           // every animation's, file order; empty: none
  std::vector<TImportedAnimation> MoreAnimations;    // the second animation on, AnimationNames[1...]
};

// The sizes a model may have. Beyond them the import is refused, by the parsing side
// before it sends anything and by DecodeModel.
struct TImportLimits {
  uint64_t Vertices = 16u << 20;      // over all meshes
  uint64_t Triangles = 32u << 20;     // over all meshes
  uint64_t Nodes = 1u << 20;
  uint64_t AnimationKeys = 16u << 20;  // over all channels of all animations, morph weights included
  uint64_t Animations = 1024;
  uint64_t BoneWeights = 64u << 20;    // over all bones of all meshes
  uint64_t MorphVertices = 16u << 20;  // over all morph targets
  uint64_t ImageBytes = 512u << 20;   // over all embedded images
};

// Empty when `model` is within `limits`, else what is too large ("21000000 vertices,
// more than 16777216").
std::string CheckModelLimits(const TImportedModel& model, const TImportLimits& limits = {});

std::vector<uint8_t> EncodeModel(const TImportedModel& model);
// Returns false, `error` saying what is wrong, for bytes that are not a whole, valid
// model: short, counts beyond the bytes or the limits, indexes out of range.
bool DecodeModel(const uint8_t* data, size_t size, TImportedModel& model, std::string& error,
                 const TImportLimits& limits = {});
