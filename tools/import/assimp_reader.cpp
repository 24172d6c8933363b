/*
 * Turns a scene that assimp has parsed, from a file or from memory, into the program's own
 * TImportedModel. Both entry points set up an importer, run the same post-processing steps and
 * pass the result to CopyScene, which checks it and calls one copying helper per kind of object.
 * The importer owns the scene and dies when the entry point returns, so the helpers copy values
 * and keep no assimp pointers. Meshes, materials and images are copied in scene order, because
 * nodes, meshes and texture names refer to them by number. The caller's model is replaced only
 * after the last check has passed; on failure it stays as it was and the error text says why.
 */
#include "tools/import/assimp_reader.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace {

// Takes the length assimp stored rather than searching for the terminating zero.
std::string Text(const aiString& s) { return std::string(s.C_Str(), s.length); }

// The AI_MATKEY_ macros expand to the key, type and index together, which is why calls seem to
// pass fewer arguments than are declared here. Alpha is dropped, and a property that is missing
// gives the fallback.
std::array<float, 3> Rgb(const aiMaterial& m, const char* key, unsigned type, unsigned index,
                         std::array<float, 3> fallback) {
  aiColor4D c;
  if (aiGetMaterialColor(&m, key, type, index, &c) != AI_SUCCESS) return fallback;
  return {c.r, c.g, c.b};
}

// Gives an empty string for no texture, "*N" for embedded image N, or else the path as the
// material names it. The diffuse slot is tried before the base colour slot.
std::string TexturePath(const aiScene& scene, const aiMaterial& m) {
  aiString path;
  if (m.GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS &&
      m.GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS)
    return {};
  std::string name = Text(path);
  // A leading '*' is already assimp's form for an embedded image, so it needs no lookup.
  if (name.empty() || name[0] == '*') return name;
  // FBX and some glTF files name their embedded images by file name.
  auto [texture, index] = scene.GetEmbeddedTextureAndIndex(name.c_str());
  // An image embedded third and referred to as "wood.png" comes back as "*2", which is also its
  // place in the model's Images.
  if (texture && index >= 0) return "*" + std::to_string(index);
  return name;
}

TImportedMaterial CopyMaterial(const aiScene& scene, const aiMaterial& m) {
  TImportedMaterial out;
  aiString name;
  if (m.Get(AI_MATKEY_NAME, name) == AI_SUCCESS) out.Name = Text(name);
  // The inner call runs first: base colour, or the struct's default, becomes the fallback, so a
  // diffuse colour wins whenever the material has one.
  out.Diffuse = Rgb(m, AI_MATKEY_COLOR_DIFFUSE, Rgb(m, AI_MATKEY_BASE_COLOR, out.Diffuse));
  out.Ambient = Rgb(m, AI_MATKEY_COLOR_AMBIENT, out.Ambient);
  out.Specular = Rgb(m, AI_MATKEY_COLOR_SPECULAR, out.Specular);
  out.Emission = Rgb(m, AI_MATKEY_COLOR_EMISSIVE, out.Emission);
  float value = 0;
  // An infinite or NaN number is treated like a missing one and leaves the default in place.
  if (m.Get(AI_MATKEY_SHININESS, value) == AI_SUCCESS && std::isfinite(value)) out.Shininess = value;
  if (m.Get(AI_MATKEY_OPACITY, value) == AI_SUCCESS && std::isfinite(value)) out.Opacity = value;
  int twoSided = 0;
  if (m.Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS) out.TwoSided = twoSided != 0;
  out.DiffuseTexture = TexturePath(scene, m);
  return out;
}

// Weights of vertices the mesh does not have are left out.
TImportedBone CopyBone(const aiBone& b, unsigned vertexCount) {
  TImportedBone out;
  out.Node = Text(b.mName);
  const aiMatrix4x4& o = b.mOffsetMatrix;
  // Row by row, so the translation (a4, b4, c4) lands in elements 3, 7 and 11. Node transforms use
  // the same layout.
  out.Offset = {o.a1, o.a2, o.a3, o.a4, o.b1, o.b2, o.b3, o.b4, o.c1, o.c2, o.c3, o.c4, o.d1, o.d2, o.d3, o.d4};
  for (unsigned w = 0; w < b.mNumWeights; ++w) {
    if (b.mWeights[w].mVertexId >= vertexCount) continue;
    // Pushed in pairs: Vertices[i] and Weights[i] describe the same influence.
    out.Vertices.push_back(b.mWeights[w].mVertexId);
    out.Weights.push_back(b.mWeights[w].mWeight);
  }
  return out;
}

// assimp hands a morph target as whole positions (and normals); a target without
// positions leaves the mesh's own, so its offsets are 0. One whose vertex count is not
// the mesh's goes without positions, for the writing side to say so.
TImportedMorphTarget CopyMorphTarget(const aiMesh& m, const aiAnimMesh& a) {
  TImportedMorphTarget out;
  out.Name = Text(a.mName);
  out.Weight = a.mWeight;
  const unsigned n = m.mNumVertices;
  if (a.mVertices && a.mNumVertices != n) return out;
  const bool positions = a.mVertices != nullptr;
  for (unsigned i = 0; i < n; ++i) {
    const aiVector3D& p = positions ? a.mVertices[i] : m.mVertices[i];
    out.Positions.insert(out.Positions.end(), {p.x, p.y, p.z});
  }
  // The count is tested again because a target without positions gets past the check above
  // whatever its count. If the test fails, Normals stays empty while the positions remain.
  if (a.mNormals && a.mNumVertices == n && m.mNormals)
    for (unsigned i = 0; i < n; ++i) out.Normals.insert(out.Normals.end(), {a.mNormals[i].x, a.mNormals[i].y, a.mNormals[i].z});
  return out;
}

// Flattens the vertex data into float arrays with a fixed stride: 3 for positions and normals, 2
// for texture coordinates, 4 for colours. Vertex 5 thus starts at Positions[15] and
// TexCoords0[10]. An attribute the mesh lacks leaves its array empty.
TImportedMesh CopyMesh(const aiMesh& m) {
  TImportedMesh out;
  out.Name = Text(m.mName);
  out.MaterialIndex = m.mMaterialIndex;
  const unsigned n = m.mNumVertices;
  out.Positions.reserve(size_t(n) * 3);
  for (unsigned i = 0; i < n; ++i) out.Positions.insert(out.Positions.end(), {m.mVertices[i].x, m.mVertices[i].y, m.mVertices[i].z});
  if (m.mNormals)
    for (unsigned i = 0; i < n; ++i) out.Normals.insert(out.Normals.end(), {m.mNormals[i].x, m.mNormals[i].y, m.mNormals[i].z});
  // The first two coordinate sets are taken, and of each coordinate just x and y; assimp stores a
  // third component too.
  std::vector<float>* sets[2] = {&out.TexCoords0, &out.TexCoords1};
  for (int s = 0; s < 2; ++s)
    if (m.mTextureCoords[s])
      for (unsigned i = 0; i < n; ++i) sets[s]->insert(sets[s]->end(), {m.mTextureCoords[s][i].x, m.mTextureCoords[s][i].y});
  if (m.mColors[0])
    for (unsigned i = 0; i < n; ++i) {
      const aiColor4D& c = m.mColors[0][i];
      out.Colors.insert(out.Colors.end(), {c.r, c.g, c.b, c.a});
    }
  for (unsigned b = 0; b < m.mNumBones; ++b)
    if (m.mBones[b]) out.Bones.push_back(CopyBone(*m.mBones[b], n));
  for (unsigned a = 0; a < m.mNumAnimMeshes; ++a)
    if (m.mAnimMeshes[a]) out.MorphTargets.push_back(CopyMorphTarget(m, *m.mAnimMeshes[a]));
  out.Indexes.reserve(size_t(m.mNumFaces) * 3);
  // Triangulation and the removal of points and lines should leave triangles here. The test keeps
  // Indexes a multiple of three even if some other face comes through.
  for (unsigned f = 0; f < m.mNumFaces; ++f) {
    const aiFace& face = m.mFaces[f];
    if (face.mNumIndices == 3) out.Indexes.insert(out.Indexes.end(), {face.mIndices[0], face.mIndices[1], face.mIndices[2]});
  }
  return out;
}

TImportedImage CopyImage(const aiTexture& t) {
  TImportedImage out;
  out.Name = Text(t.mFilename);
  // The hint is a fixed-size char array, so the scan is bounded by its size in case no zero ends
  // it.
  out.FormatHint = std::string(t.achFormatHint, strnlen(t.achFormatHint, sizeof t.achFormatHint));
  const auto* bytes = reinterpret_cast<const uint8_t*>(t.pcData);
  // Height 0 is assimp's sign for an image still in its compressed file format, with mWidth
  // holding the byte count. Otherwise the data is raw texels of 4 bytes each.
  if (t.mHeight == 0) {
    out.Data.assign(bytes, bytes + t.mWidth);
  } else {
    out.Width = t.mWidth;
    out.Height = t.mHeight;
    // Widened before multiplying: 40000 by 40000 texels take 6.4 billion bytes, which would wrap
    // in 32 bits.
    out.Data.assign(bytes, bytes + size_t(t.mWidth) * t.mHeight * 4);
  }
  return out;
}

// Parents first, breadth by breadth; a node met twice contains itself somewhere.
bool CopyNodes(const aiNode* root, unsigned meshCount, TImportedModel& model, std::string& error, uint64_t limit) {
  struct TPending {
    const aiNode* Node;
    int32_t Parent;
  };
  // Serves as queue and numbering at once: entries are never removed, so an entry's position here
  // equals its node's index in model.Nodes. For a root with children A and B, and C below A, the
  // order is root 0, A 1, B 2, C 3, and C's parent is 1.
  std::vector<TPending> pending{{root, -1}};
  std::unordered_set<const aiNode*> seen;
  for (size_t next = 0; next < pending.size(); ++next) {
    // Copied out rather than referenced, since the push_back below can reallocate the vector.
    auto [node, parent] = pending[next];
    // Without this test a loop in the tree would keep adding entries until the limit, and be
    // reported as too many nodes.
    if (!seen.insert(node).second) {
      error = "node '" + Text(node->mName) + "' contains itself";
      return false;
    }
    // Counts the nodes found so far, not just those copied, so a very wide tree is refused before
    // its children are copied. Exactly `limit` nodes still pass.
    if (pending.size() > limit) {
      error = "more than " + std::to_string(limit) + " nodes";
      return false;
    }
    TImportedNode out;
    out.Name = Text(node->mName);
    out.Parent = parent;
    const aiMatrix4x4& m = node->mTransformation;
    out.Local = {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4, m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
    // Mesh numbers outside the scene's list are dropped, so those kept are valid indexes into
    // model.Meshes.
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
      if (node->mMeshes[i] < meshCount) out.Meshes.push_back(node->mMeshes[i]);
    model.Nodes.push_back(std::move(out));
    for (unsigned c = 0; c < node->mNumChildren; ++c)
      if (node->mChildren[c]) pending.push_back({node->mChildren[c], int32_t(next)});
  }
  return true;
}

TImportedCamera CopyCamera(const aiCamera& c) {
  TImportedCamera out;
  out.Name = Text(c.mName);
  double halfX = c.mHorizontalFOV;  // half the horizontal angle, radians
  double aspect = c.mAspect > 0 ? c.mAspect : 1;
  // Converts the half horizontal angle to the full vertical one in degrees. With halfX at 45
  // degrees and an aspect of 16/9, tan is 1, divided by 1.778 gives 0.5625, whose arctangent is
  // 29.4 degrees, so FovY is about 58.7. An aspect of 0, meaning unset, counts as 1 and makes both
  // angles equal.
  out.FovY = float(2 * std::atan(std::tan(halfX) / aspect) * 180 / M_PI);
  out.Near = c.mClipPlaneNear;
  out.Far = c.mClipPlaneFar;
  return out;
}

TImportedLight CopyLight(const aiLight& l) {
  TImportedLight out;
  out.Name = Text(l.mName);
  // Kinds other than directional and spot, such as area or ambient lights, become point lights.
  out.Kind = l.mType == aiLightSource_DIRECTIONAL ? TImportedLight::Directional
             : l.mType == aiLightSource_SPOT      ? TImportedLight::Spot
                                                  : TImportedLight::Point;
  out.Color = {l.mColorDiffuse.r, l.mColorDiffuse.g, l.mColorDiffuse.b};
  out.Linear = l.mAttenuationLinear;
  out.Quadratic = l.mAttenuationQuadratic;
  // Doubled and turned from radians to degrees: 0.5 gives about 57.3.
  out.ConeAngle = float(2 * l.mAngleOuterCone * 180 / M_PI);
  return out;
}

// Each key names the targets it weighs; the channel keeps every target's weight at
// every key (0 where a key leaves one out). Target numbers beyond any mesh's targets
// are kept too: the writing side ignores them.
TImportedMorphChannel CopyMorphChannel(const aiMeshMorphAnim& channel) {
  // Bounds the table built below, whose size is keys times targets: one absurd target number would
  // otherwise inflate it. Numbers from 1024 up are ignored in both passes.
  constexpr unsigned kMostTargets = 1024;
  TImportedMorphChannel out;
  out.Node = Text(channel.mName);
  // A first pass finds the row width, because each key's row must be equally long. Keys naming
  // targets 0 and 3 give a TargetCount of 4.
  for (unsigned k = 0; k < channel.mNumKeys; ++k)
    for (unsigned j = 0; j < channel.mKeys[k].mNumValuesAndWeights; ++j)
      if (channel.mKeys[k].mValues[j] < kMostTargets)
        out.TargetCount = std::max(out.TargetCount, channel.mKeys[k].mValues[j] + 1);
  for (unsigned k = 0; k < channel.mNumKeys; ++k) {
    const aiMeshMorphKey& key = channel.mKeys[k];
    out.Times.push_back(key.mTime);
    // Key k's row starts at k * TargetCount: with 4 targets, the weight of target 3 at key 2 is
    // Weights[11]. If a key names a target twice, the later weight stays.
    const size_t first = out.Weights.size();
    out.Weights.resize(first + out.TargetCount, 0.0f);
    for (unsigned j = 0; j < key.mNumValuesAndWeights; ++j)
      if (key.mValues[j] < out.TargetCount) out.Weights[first + key.mValues[j]] = float(key.mWeights[j]);
  }
  return out;
}

// Key times stay in ticks and need ticksPerSecond to become seconds. A file that gives no rate
// gets 25, so a key at tick 50 falls at 2 seconds. Position and rotation keys are separate lists,
// each with its own times.
void CopyAnimation(const aiAnimation& a, double& ticksPerSecond, std::vector<TImportedChannel>& channels,
                   std::vector<TImportedMorphChannel>& morphChannels) {
  ticksPerSecond = a.mTicksPerSecond > 0 ? a.mTicksPerSecond : 25;
  for (unsigned c = 0; c < a.mNumChannels; ++c) {
    const aiNodeAnim* channel = a.mChannels[c];
    if (!channel) continue;
    TImportedChannel out;
    out.Node = Text(channel->mNodeName);
    for (unsigned k = 0; k < channel->mNumPositionKeys; ++k) {
      const aiVectorKey& key = channel->mPositionKeys[k];
      out.Positions.push_back({key.mTime, {key.mValue.x, key.mValue.y, key.mValue.z}});
    }
    for (unsigned k = 0; k < channel->mNumRotationKeys; ++k) {
      const aiQuatKey& key = channel->mRotationKeys[k];
      // The scalar part w goes first, then x, y, z.
      out.Rotations.push_back({key.mTime, {key.mValue.w, key.mValue.x, key.mValue.y, key.mValue.z}});
    }
    channels.push_back(std::move(out));
  }
  for (unsigned c = 0; c < a.mNumMorphMeshChannels; ++c)
    if (a.mMorphMeshChannels[c]) morphChannels.push_back(CopyMorphChannel(*a.mMorphMeshChannels[c]));
}

// Every animation: the first into the model's own channels, the others after it, each
// named (the name as the file gives it, which may be empty).
void CopyAnimations(const aiScene& scene, TImportedModel& model) {
  for (unsigned i = 0; i < scene.mNumAnimations; ++i) {
    const aiAnimation* a = scene.mAnimations[i];
    if (!a) continue;
    // Names double as the marker for the first animation, so a name must be pushed for each one
    // copied, even an empty one. As a result AnimationNames[i] belongs to MoreAnimations[i - 1]
    // for i of 1 or more.
    if (model.AnimationNames.empty()) {
      CopyAnimation(*a, model.TicksPerSecond, model.Channels, model.MorphChannels);
    } else {
      TImportedAnimation& more = model.MoreAnimations.emplace_back();
      CopyAnimation(*a, more.TicksPerSecond, more.Channels, more.MorphChannels);
    }
    model.AnimationNames.push_back(Text(a->mName));
  }
}

// Formats whose files are z-up and that assimp hands over as they are (it turns most
// others to its own +y): Blender, 3D printing (3MF, AMF), trueSpace, motion capture
// (CSM), Valve's SMD and 3D GameStudio terrain (HMP).
bool FormatIsZUp(const std::string& extension) {
  // Compared exactly, so the extension must arrive in lower case and without its dot.
  static const char* const zUp[] = {"blend", "3mf", "amf", "cob", "scn", "csm", "smd", "hmp"};
  for (const char* e : zUp)
    if (extension == e) return true;
  return false;
}

// The up axis the file declares: the UpAxis and UpAxisSign metadata some importers
// (FBX) leave, else the format's convention as assimp delivers it.
void ReadUpAxis(const aiScene& scene, const std::string& extension, TImportedModel& model) {
  // Metadata wins over the extension. An axis outside 0 to 2 is disregarded and the extension
  // decides; if that says nothing either, model.Up keeps its default. The sign starts at 1 so that
  // a missing UpAxisSign means the positive direction.
  int32_t axis = -1, sign = 1;
  if (scene.mMetaData && scene.mMetaData->Get("UpAxis", axis) && axis >= 0 && axis <= 2) {
    scene.mMetaData->Get("UpAxisSign", sign);
    model.Up = {uint8_t(axis), sign < 0};
    model.UpDeclaredBy = "the file's UpAxis";
  } else if (FormatIsZUp(extension)) {
    model.Up = {2, false};
    model.UpDeclaredBy = "the ." + extension + " format's convention";
  }
}

std::string Lower(std::string text) {
  // The cast matters for bytes above 127: where char is signed they would be negative, which
  // tolower does not allow.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "blend" for "model.Blend".
std::string ExtensionOf(const std::string& fileName) {
  // The path's extension includes the dot, which substr(1) removes. An empty one is passed
  // through, since substr(1) on an empty string throws.
  std::string extension = std::filesystem::path(fileName).extension().string();
  return Lower(extension.empty() ? extension : extension.substr(1));
}

// Returns false with `error` set, or true with `model` replaced. The cheap refusals come first,
// and the copy is built in a local so that a late failure leaves no half-filled model behind.
bool CopyScene(const aiScene* scene, const Assimp::Importer& importer, const std::string& extension,
               TImportedModel& model, std::string& error, const TImportLimits& limits) {
  if (!scene) {
    error = importer.GetErrorString();
    if (error.empty()) error = "assimp read nothing";
    return false;
  }
  if (!scene->mRootNode) {
    error = "the file has no scene";
    return false;
  }
  // Summed before anything is copied, so an oversized scene is turned away without being
  // duplicated in memory. The 64-bit total cannot wrap when adding 32-bit counts.
  uint64_t vertices = 0;
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) vertices += scene->mMeshes[i]->mNumVertices;
  if (vertices > limits.Vertices) {
    error = "the model is too large: " + std::to_string(vertices) + " vertices, more than " + std::to_string(limits.Vertices);
    return false;
  }
  TImportedModel out;
  ReadUpAxis(*scene, extension, out);
  // One output per input, in order: mesh numbers in nodes, MaterialIndex and "*N" texture names
  // depend on it, so skipping an entry here would shift them.
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) out.Meshes.push_back(CopyMesh(*scene->mMeshes[i]));
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) out.Materials.push_back(CopyMaterial(*scene, *scene->mMaterials[i]));
  for (unsigned i = 0; i < scene->mNumTextures; ++i) out.Images.push_back(CopyImage(*scene->mTextures[i]));
  if (!CopyNodes(scene->mRootNode, scene->mNumMeshes, out, error, limits.Nodes)) return false;
  for (unsigned i = 0; i < scene->mNumCameras; ++i) out.Cameras.push_back(CopyCamera(*scene->mCameras[i]));
  for (unsigned i = 0; i < scene->mNumLights; ++i) out.Lights.push_back(CopyLight(*scene->mLights[i]));
  CopyAnimations(*scene, out);
  // Looks at the finished copy, which covers more than the vertex and node counts checked earlier;
  // an empty answer means it fits.
  if (std::string tooLarge = CheckModelLimits(out, limits); !tooLarge.empty()) {
    error = "the model is too large: " + tooLarge;
    return false;
  }
  model = std::move(out);
  return true;
}

// Makes the sort-by-primitive step discard point and line meshes. It has to be set before reading,
// as the steps run during the read.
void Configure(Assimp::Importer& importer) {
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
}

}  // namespace

// Shared by both entry points so that a model comes out alike from disk and from memory.
// Triangulation splits larger polygons but leaves points and lines, so sorting by type is needed
// to separate these for removal. Smooth normals are made just for meshes that have none.
unsigned AssimpImportSteps() {
  return aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
         aiProcess_ValidateDataStructure;
}

bool ReadModelWithAssimp(const std::string& fileName, TImportedModel& model, std::string& error,
                         const TImportLimits& limits) {
  Assimp::Importer importer;
  Configure(importer);
  // CopyScene asks the importer for its error text inside its own body, by when the read has
  // finished, so the order in which these arguments are evaluated does not matter.
  return CopyScene(importer.ReadFile(fileName, AssimpImportSteps()), importer, ExtensionOf(fileName), model, error,
                   limits);
}

// formatHint tells assimp the format and also stands in for the file extension when the up axis is
// chosen. It should carry no dot: "BLEND" is recognised as z-up after lowering, ".blend" is not.
bool ReadModelWithAssimpFromMemory(const uint8_t* data, size_t size, const std::string& formatHint,
                                   TImportedModel& model, std::string& error, const TImportLimits& limits) {
  Assimp::Importer importer;
  Configure(importer);
  return CopyScene(importer.ReadFileFromMemory(data, size, AssimpImportSteps(), formatHint.c_str()), importer,
                   Lower(formatHint), model, error, limits);
}
