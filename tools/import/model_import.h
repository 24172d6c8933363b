// model_import.h: turns a TImportedModel into a .y3d scene file and the image files it
// names, the writing half of `dwtool import`.
//
//   TImportedModel model = ...;                  // from ReadModelIsolated
//   TModelImportOptions options;
//   options.InFile = "engine.glb"; options.OutFile = "out/engine.y3d";
//   TModelImportSummary summary;
//   std::string error;
//   if (!WriteImportedModel(model, options, summary, error)) ...  // nothing left behind
//
// The node hierarchy becomes one MESH a node (empty for a node without geometry) whose
// Parent is its parent's ID and whose static transform is an IPRS; the root mesh bears
// ObjectName, so BuildObject(ObjectName) builds the whole model. Nodes that carry
// nothing (no mesh, camera, light, animation or joint of a skin), and animated nodes
// with nothing to see below them that are no joint, are folded into their children. Nodes deeper
// than the loader attaches (kMaxMeshNesting) hang at the deepest level, placed by their
// ancestors' rest pose. A node's meshes are merged into one MESH with one face group
// per material. Position and rotation go into the transforms; scale, which they cannot
// hold, is multiplied into the vertices of the node and its descendants (exact for
// uniform scale).
//
// Scene files are z-up, as the demo's own are: the model is turned from its up axis
// (options.Up, else the one the file declares) so that up becomes +z; a y-up model's
// front (+z) becomes -y, the side the demo's camera sees once it stands z-up models
// upright (dwtool render's default turn).
// Animated nodes get a CTRL chunk of position and rotation keys sampled every
// kAnimFrameStep hundredths of a second, the engine's time unit.
//
// Skins and morph targets: a mesh whose vertices follow bones gets a SKIN chunk whose
// joints are the bones' nodes (kept, with their animation); a vertex keeps its four
// largest weights, normalised (fewer dropped: a warning naming the mesh), and bones
// that name no node leave their vertices with the mesh (a warning). Morph targets
// become an MRPH chunk of offsets from the mesh's vertices, with each target's
// animated weight sampled like the node animation.
//
// Textures: a referenced file is looked for as named, then beside InFile, and copied
// beside OutFile; embedded images and files the engine cannot decode (it reads PNG,
// JPEG and TGA) are written as PNG or JPEG. Each is named after the object
// ("engine_skin.png") and never replaces another file (import_files.h): a name taken by
// a different file is passed over with a warning, a file with the same bytes is used as
// it is. A texture that cannot be found or converted is a warning in the summary, and
// its material stays untextured. OutFile must be a .y3d and not InFile itself
// (ImportTargetProblem); otherwise it is replaced. Files are written under temporary
// names and renamed at the end; on failure nothing new remains. A model too large for
// the memory there is fails with a message saying so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/import/imported_model.h"

// Hundredths of a second between the keys of an animated transform.
inline constexpr int32_t kAnimFrameStep = 2;

struct TModelImportOptions {
  std::string InFile;      // the model; referenced textures are looked for beside it
  std::string OutFile;     // the .y3d to write
  std::string ObjectName;  // the root mesh's name; empty: InFile's name without extension
  float Scale = 1;         // multiplies every length
  // The model's up axis, in place of the one the file declares (TImportedModel::Up).
  std::optional<TImportedAxis> Up;
  // assimp's texture coordinates have v = 0 at the picture's bottom row, the engine's
  // at its top row (image files are uploaded top row first), so v becomes 1 - v; with
  // FlipUV it stays as it is, for files whose pictures come out upside down that way.
  bool FlipUV = false;
  // Keys of all animated transforms together at most: a long animation is sampled
  // more coarsely to stay within.
  int64_t MaxAnimationKeys = 16 << 20;
};

struct TModelImportSummary {
  std::string ObjectName;
  TImportedAxis Up;        // the model's up axis, turned into the scene's +z
  std::string UpFrom;      // why that one: "--up", the file's declaration, or assimp's convention
  int Meshes = 0;          // MESH chunks that hold triangles
  int64_t Triangles = 0;
  int Materials = 0;
  int Textures = 0;        // image files beside the .y3d that it names, written or reused
  int Cameras = 0;
  int Lights = 0;
  int AnimatedNodes = 0;
  int Clips = 0;           // animations kept, each a clip (CLIP chunks)
  int Skins = 0;           // meshes whose vertices follow joints (SKIN chunks)
  int Joints = 0;          // joints of all skins together
  int MorphTargets = 0;    // over all meshes (in MRPH chunks)
  std::vector<std::string> Warnings;
  std::vector<std::string> WrittenFiles;  // paths, the textures' first and OutFile last
  std::vector<std::string> ReusedFiles;   // texture names beside OutFile already holding the same picture
};

bool WriteImportedModel(const TImportedModel& model, const TModelImportOptions& options,
                        TModelImportSummary& summary, std::string& error);
