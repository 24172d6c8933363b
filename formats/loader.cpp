#include "formats/loader.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "scene/anim_prs.h"
#include "scene/clip.h"
#include "scene/deformer.h"
#include "scene/scene.h"
#include "scene/skin.h"

// ---- ELoadError ------------------------------------------------------------------------

namespace {

std::string LoadErrorText(const std::string& fileName, const std::string& reason, size_t offset) {
  std::string text = fileName.empty() ? std::string() : fileName + ": ";
  return text + reason + " at byte " + std::to_string(offset);
}

}  // namespace

ELoadError::ELoadError(const std::string& fileName, const std::string& reason, size_t offset)
    : ELoadError(LoadErrorText(fileName, reason, offset), fileName, reason, offset) {}

ELoadError::ELoadError(const std::string& text, const std::string& fileName, const std::string& reason,
                       size_t offset)
    : EStreamError(text, offset), fileName_(fileName), reason_(reason) {}

ELoadError ELoadError::OpenFailure(const std::string& fileName, const std::string& reason) {
  ELoadError error(reason, fileName, reason, 0);
  error.openFailed_ = true;
  return error;
}

// ---- registry --------------------------------------------------------------------------

void TgrLoader::RegisterChunk(TgrNodeClass nodeClass, uint32_t magic, uint32_t chunkType) {
  std::erase_if(registry_, [&](const TgrLoaderClass& entry) {
    return entry.Magic == magic && entry.ChunkType == chunkType;
  });
  registry_.push_back({nodeClass, magic, chunkType});
}

void TgrLoader::RegisterStandardChunks() {
  RegisterChunk(TgrClassOf<TgrPrimitive>(), GOAT, MESH);
  RegisterChunk(TgrClassOf<TgrMaterial>(), GOAT, MTRL);
  RegisterChunk(TgrClassOf<TgrMap>(), GOAT, MMAP);
  RegisterChunk(TgrClassOf<TgrTexMap2d>(), GOAT, TXTR);
  RegisterChunk(TgrClassOf<TgrPRS>(), GOAT, IPRS);
  RegisterChunk(TgrClassOf<TgrViewPort>(), GOAT, CAMR);
  RegisterChunk(TgrClassOf<TgrAnimPRS>(), GOAT, CTRL);
  RegisterChunk(TgrClassOf<TgrLight>(), GOAT, LGHT);
  RegisterChunk(TgrClassOf<TgrSkin>(), GOAT, SKIN);
  RegisterChunk(TgrClassOf<TgrMorph>(), GOAT, MRPH);
  RegisterChunk(TgrClassOf<TgrClip>(), GOAT, CLIP);
}

TgrNodeClass TgrLoader::FindChunkClass(uint32_t magic, uint32_t chunkType) const {
  for (const TgrLoaderClass& entry : registry_)
    if (entry.Magic == magic && entry.ChunkType == chunkType) return entry.NodeClass;
  return nullptr;
}

TgrNodeClass TgrLoader::ChunkClass(uint32_t magic, uint32_t chunkType) const {
  return FindChunkClass(magic, chunkType);
}

// ---- loading ---------------------------------------------------------------------------

void TgrLoader::LoadFromFile(const std::string& fileName) {
  TStream stream;
  try {
    stream = TStream::FromFile(fileName);
  } catch (const EStreamError& e) {
    throw ELoadError::OpenFailure(fileName, e.what());
  }
  LoadFromStream(stream);
}

void TgrLoader::LoadFromStream(TStream& stream) {
  // The lists are built aside and swapped in only when the whole file has loaded.
  TgrLoader built;
  built.registry_ = registry_;
  built.ImageFolder = ImageFolder;
  TReadRecord record;
  built.record_ = &record;
  built.Nodes = std::make_shared<TgrTree>();
  try {
    built.ReadChunks(stream, *built.Nodes);
    built.SortNodes();
    built.CheckReferences();
    built.CheckMeshHierarchy();
    built.CheckDeformations();
  } catch (const ELoadError&) {
    throw;
  } catch (const EStreamError& e) {
    throw ELoadError(stream.Name(), e.what(), e.Offset());
  }
  built.BuildMaterials();
  built.MakeDeformers();

  Nodes = std::move(built.Nodes);
  Meshes = std::move(built.Meshes);
  TextureMaps = std::move(built.TextureMaps);
  Maps = std::move(built.Maps);
  MaterialNodes = std::move(built.MaterialNodes);
  Transforms = std::move(built.Transforms);
  AnimTransforms = std::move(built.AnimTransforms);
  Lights = std::move(built.Lights);
  Skins = std::move(built.Skins);
  Morphs = std::move(built.Morphs);
  Clips = std::move(built.Clips);
  Deformers = std::move(built.Deformers);
  deformerOf_ = std::move(built.deformerOf_);
  Tracks = std::move(built.Tracks);
  MaterialList = std::move(built.MaterialList);
}

namespace {

// Rejections made while a mesh chunk is read, each an EStreamError at the byte of the
// offending entry:
// - "index V at entry I is not below the vertex count N": it would address a vertex
//   the mesh does not have.
// - "face group G draws indexes F..F+C-1, outside the mesh's N indexes" (also for a
//   negative first index or count): the group would read past Indexes.
void CheckMeshGeometry(const TgrPrimitive& mesh, size_t indexesAt, size_t facesAt) {
  uint32_t vertexCount = uint32_t(mesh.VertexCount());
  const int32_t* indexes = mesh.Indexes.data();
  size_t count = mesh.Indexes.size();
  // The mesh found its largest index when it chose its paint path; the offender is
  // looked for only when there is one.
  if (count > 0 && mesh.MaxIndex() >= vertexCount) {
    size_t i = 0;
    while (uint32_t(indexes[i]) < vertexCount) ++i;
    throw EStreamError("index " + std::to_string(uint32_t(indexes[i])) + " at entry " + std::to_string(i) +
                           " is not below the vertex count " + std::to_string(vertexCount),
                       indexesAt + 4 * i);
  }
  for (size_t g = 0; g < mesh.Faces.size(); ++g) {
    const TgrFaceGroup& group = mesh.Faces[g];
    int64_t last = int64_t(group.FirstIndex) + group.IndexCount;
    if (group.FirstIndex < 0 || group.IndexCount < 0 || last > int64_t(count))
      throw EStreamError("face group " + std::to_string(g) + " draws indexes " +
                             std::to_string(group.FirstIndex) + ".." + std::to_string(last - 1) +
                             ", outside the mesh's " + std::to_string(count) + " indexes",
                         facesAt + 16 * g);
  }
}

}  // namespace

void TgrLoader::NodeMade(TgrTree& node) {
  if (auto* image = dynamic_cast<TgrTexMap2d*>(&node)) image->ImageFolder = ImageFolder;
}

void TgrLoader::PayloadRead(TgrTree& node, const TChunkHeader& header, TStream& stream, size_t chunkEnd) {
  size_t chunkStart = chunkEnd - header.Size;
  record_->ChunkStart[&node] = chunkStart;
  record_->Header[&node] = header;

  if (auto* anim = dynamic_cast<TgrAnimPRS*>(&node); anim && anim->UnreadPayload) {
    // Keys of an unknown layout: the rest of the chunk is skipped, nested data included.
    if (chunkEnd > stream.Size()) stream.Fail();
    stream.Seek(chunkEnd);
    return;
  }
  if (auto* mesh = dynamic_cast<TgrPrimitive*>(&node)) {
    // The mesh payload ends with the indexes and then the face groups.
    size_t facesAt = stream.Position() - 16 * mesh->Faces.size();
    size_t indexesAt = facesAt - 4 * mesh->Indexes.size();
    CheckMeshGeometry(*mesh, indexesAt, facesAt);
    record_->FacesAt[&node] = facesAt;
    record_->MeshesRead.push_back(&node);
  }
}

void TgrLoader::SortNodes() {
  Meshes = std::make_shared<TgrTree>();
  TextureMaps = std::make_shared<TgrTree>();
  Maps = std::make_shared<TgrTree>();
  MaterialNodes = std::make_shared<TgrTree>();
  Transforms = std::make_shared<TgrTree>();
  AnimTransforms = std::make_shared<TgrTree>();
  Lights = std::make_shared<TgrTree>();
  Skins = std::make_shared<TgrTree>();
  Morphs = std::make_shared<TgrTree>();
  Clips = std::make_shared<TgrTree>();
  Tracks.clear();

  for (const TgrNodePtr& node : Nodes->Children()) {
    if (node->IsA(TgrClassOf<TgrMaterial>())) {
      MaterialNodes->AddChild(node);
    } else if (node->IsA(TgrClassOf<TgrMap>())) {
      Maps->AddChild(node);
    } else if (node->IsA(TgrClassOf<TgrTexMap2d>())) {
      TextureMaps->AddChild(node);
    } else if (node->IsA(TgrClassOf<TgrPRS>())) {
      Transforms->AddChild(node);
    } else if (node->IsA(TgrClassOf<TgrLight>())) {
      Lights->AddChild(node);
      static_cast<TgrLight&>(*node).LightIndex = Lights->Count() - 1;
    } else if (node->IsA(TgrClassOf<TgrAnimPRS>())) {
      AnimTransforms->AddChild(node);
      auto& anim = static_cast<TgrAnimPRS&>(*node);
      if (anim.PositionTrack) Tracks.push_back(anim.PositionTrack.get());
      if (anim.RotationTrack) Tracks.push_back(anim.RotationTrack.get());
    } else if (node->IsA(TgrClassOf<TgrSkin>())) {
      Skins->AddChild(node);
    } else if (node->IsA(TgrClassOf<TgrMorph>())) {
      Morphs->AddChild(node);
    } else if (node->IsA(TgrClassOf<TgrClip>())) {
      Clips->AddChild(node);
    } else {
      Meshes->AddChild(node);
    }
  }
}

// Rejections made once every chunk is read, each an EStreamError:
// - "face group G uses material M; the file has N materials" (the group's material
//   word): face groups index the top-level MTRL chunks in file order; -1 is allowed
//   and means no material.
// - "XXXX chunk at byte S has size N, which takes in the MTRL chunk at byte T as its
//   nested chunk: face group G uses material M and the file has N materials at the
//   top level" (the outer chunk's Size word):
//   as above, when a material went missing because a chunk before it claimed too
//   many bytes. The size is what is wrong, not the face group.
// - "map uses texture T; the file has N texture maps" (the map's index word): the
//   map of a top-level material indexes the top-level TXTR chunks in file order; -1
//   is allowed and gives a texture without image.
void TgrLoader::CheckReferences() const {
  int32_t materials = MaterialNodes->Count();
  for (const TgrTree* node : record_->MeshesRead) {
    const auto& mesh = static_cast<const TgrPrimitive&>(*node);
    for (size_t g = 0; g < mesh.Faces.size(); ++g) {
      int32_t m = mesh.Faces[g].MaterialIndex;
      if (m >= materials) ThrowIfAMaterialWasSwallowed(g, m);
      if (m < -1 || m >= materials)
        throw EStreamError("face group " + std::to_string(g) + " uses material " + std::to_string(m) +
                               "; the file has " + std::to_string(materials) + " materials",
                           record_->FacesAt.at(node) + 16 * g + 4);
    }
  }
  // Only the maps of top-level materials are looked up; a map anywhere else is
  // never used and may say what it likes.
  int32_t textures = TextureMaps->Count();
  for (const TgrNodePtr& material : MaterialNodes->Children()) {
    for (const TgrNodePtr& node : material->Children()) {
      if (!node->IsA(TgrClassOf<TgrMap>())) continue;
      int32_t t = static_cast<const TgrMap&>(*node).TextureIndex;
      if (t < -1 || t >= textures)
        throw EStreamError("map uses texture " + std::to_string(t) + "; the file has " + std::to_string(textures) +
                               " texture maps",
                           record_->ChunkStart.at(node.get()) + kChunkHeaderSize + 4);
    }
  }
}

void TgrLoader::ThrowIfAMaterialWasSwallowed(size_t group, int32_t material) const {
  for (const TgrNodePtr& outer : Nodes->Children())
    for (const TgrNodePtr& nested : outer->Children()) {
      if (!nested->IsA(TgrClassOf<TgrMaterial>())) continue;
      size_t outerStart = record_->ChunkStart.at(outer.get());
      const TChunkHeader& header = record_->Header.at(outer.get());
      throw EStreamError(ChunkIdText(header.ChunkType) + " chunk at byte " + std::to_string(outerStart) +
                             " has size " + std::to_string(header.Size) +
                             ", which takes in the MTRL chunk at byte " +
                             std::to_string(record_->ChunkStart.at(nested.get())) +
                             " as its nested chunk: face group " + std::to_string(group) + " uses material " +
                             std::to_string(material) + " and the file has " +
                             std::to_string(MaterialNodes->Count()) + " materials at the top level",
                         outerStart + 16);
    }
}

// Child meshes hang under the mesh whose ID their ParentID names. Rejections, each at
// the ParentID word of the mesh named:
// - "meshes 'A' and 'B' share ID N, which mesh 'C' names as its parent": the child
//   would hang under both, and through them its subtree be built over and over.
// - "mesh 'A' (ID N) is its own ancestor through ParentID": attaching it would never
//   end.
// - "mesh 'A' hangs 65 levels deep through ParentID; 64 at most".
void TgrLoader::CheckMeshHierarchy() const {
  std::vector<const TgrTree*> meshes;
  for (const TgrNodePtr& node : Meshes->Children())
    if (node->IsA(TgrClassOf<TgrPrimitive>())) meshes.push_back(node.get());
  auto parentAt = [&](const TgrTree* mesh) { return record_->ChunkStart.at(mesh) + kChunkHeaderSize + 4; };
  auto quoted = [](const TgrTree* mesh) { return "'" + mesh->Name + "'"; };

  std::unordered_map<int32_t, const TgrTree*> byID;
  std::unordered_map<int32_t, const TgrTree*> sharedID;  // an ID two meshes have: the second
  for (const TgrTree* mesh : meshes)
    if (!byID.emplace(mesh->ID, mesh).second) sharedID.emplace(mesh->ID, mesh);
  for (const TgrTree* mesh : meshes)
    if (auto shared = sharedID.find(mesh->ParentID); shared != sharedID.end())
      throw EStreamError("meshes " + quoted(byID.at(mesh->ParentID)) + " and " + quoted(shared->second) +
                             " share ID " + std::to_string(mesh->ParentID) + ", which mesh " + quoted(mesh) +
                             " names as its parent",
                         parentAt(mesh));

  // Every mesh now has at most one parent mesh; follow each chain upwards, reusing
  // the depths already known so the whole check stays linear.
  std::unordered_map<const TgrTree*, int> depth;
  for (const TgrTree* start : meshes) {
    std::vector<const TgrTree*> chain;
    std::unordered_set<const TgrTree*> onChain;
    const TgrTree* mesh = start;
    int known = 0;
    while (mesh) {
      if (auto d = depth.find(mesh); d != depth.end()) {
        known = d->second;
        break;
      }
      if (!onChain.insert(mesh).second)
        throw EStreamError("mesh " + quoted(mesh) + " (ID " + std::to_string(mesh->ID) +
                               ") is its own ancestor through ParentID",
                           parentAt(mesh));
      chain.push_back(mesh);
      auto parent = byID.find(mesh->ParentID);
      mesh = parent == byID.end() ? nullptr : parent->second;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      depth[*it] = ++known;
      if (known > kMaxMeshNesting)
        throw EStreamError("mesh " + quoted(*it) + " hangs " + std::to_string(known) +
                               " levels deep through ParentID; " + std::to_string(kMaxMeshNesting) + " at most",
                           parentAt(*it));
    }
  }
}

// ---- skins and morph targets -------------------------------------------------------------

namespace {

// The first top-level mesh with each ID: the mesh a skin, a morph or a joint names.
std::unordered_map<int32_t, std::shared_ptr<TgrPrimitive>> MeshesByID(const TgrTree& meshes) {
  std::unordered_map<int32_t, std::shared_ptr<TgrPrimitive>> byID;
  for (const TgrNodePtr& node : meshes.Children())
    if (node->IsA(TgrClassOf<TgrPrimitive>())) byID.emplace(node->ID, std::static_pointer_cast<TgrPrimitive>(node));
  return byID;
}

}  // namespace

// Rejections made once every chunk is read, each an EStreamError:
// - "SKIN chunk targets ID N, which no mesh has" (also MRPH; at the target word).
// - "mesh 'A' has no x, y, z positions to deform" (at the target word).
// - "the skin of mesh 'A' has V vertices; the mesh has N" (at the skin's vertex count).
// - "joint J of the skin of mesh 'A' names ID N, which no mesh has" (at that joint's ID).
// - "morph target 'T' of mesh 'A' has V vertices; the mesh has N" (at the target's
//   vertex count).
void TgrLoader::CheckDeformations() const {
  const auto byID = MeshesByID(*Meshes);
  auto targetOf = [&](const TgrTree& node, int32_t id, const char* chunk) -> const TgrPrimitive& {
    const size_t at = record_->ChunkStart.at(&node) + kChunkHeaderSize;
    auto mesh = byID.find(id);
    if (mesh == byID.end())
      throw EStreamError(std::string(chunk) + " chunk targets ID " + std::to_string(id) + ", which no mesh has", at);
    if (!(mesh->second->Format() & (vfPosition3 | vfPosition4)))
      throw EStreamError("mesh '" + mesh->second->Name + "' has no x, y, z positions to deform", at);
    return *mesh->second;
  };
  for (const TgrNodePtr& node : Skins->Children()) {
    const auto& skin = static_cast<const TgrSkin&>(*node);
    const TgrPrimitive& mesh = targetOf(skin, skin.TargetID, "SKIN");
    const size_t start = record_->ChunkStart.at(&skin) + kChunkHeaderSize;
    if (skin.Influences.size() != size_t(mesh.VertexCount()))
      throw EStreamError("the skin of mesh '" + mesh.Name + "' has " + std::to_string(skin.Influences.size()) +
                             " vertices; the mesh has " + std::to_string(mesh.VertexCount()),
                         start + 8);
    for (size_t j = 0; j < skin.JointIDs.size(); ++j)
      if (!byID.count(skin.JointIDs[j]))
        throw EStreamError("joint " + std::to_string(j) + " of the skin of mesh '" + mesh.Name + "' names ID " +
                               std::to_string(skin.JointIDs[j]) + ", which no mesh has",
                           start + 12 + 4 * j);
  }
  for (const TgrNodePtr& node : Morphs->Children()) {
    const auto& morph = static_cast<const TgrMorph&>(*node);
    const TgrPrimitive& mesh = targetOf(morph, morph.TargetID, "MRPH");
    for (const TgrMorphTarget& target : morph.Targets)
      if (target.VertexCount() != mesh.VertexCount())
        throw EStreamError("morph target '" + target.Name + "' of mesh '" + mesh.Name + "' has " +
                               std::to_string(target.VertexCount()) + " vertices; the mesh has " +
                               std::to_string(mesh.VertexCount()),
                           target.VertexCountAt);
  }
}

void TgrLoader::MakeDeformers() {
  Deformers = std::make_shared<TgrTree>();
  deformerOf_.clear();
  if (!Meshes || !Skins || !Morphs) return;
  const auto byID = MeshesByID(*Meshes);
  // The first skin and the first morph that target each mesh.
  std::unordered_map<const TgrTree*, std::shared_ptr<TgrSkin>> skins;
  std::unordered_map<const TgrTree*, std::shared_ptr<TgrMorph>> morphs;
  for (const TgrNodePtr& node : Skins->Children()) {
    auto skin = std::static_pointer_cast<TgrSkin>(node);
    if (auto mesh = byID.find(skin->TargetID); mesh != byID.end()) skins.emplace(mesh->second.get(), skin);
  }
  for (const TgrNodePtr& node : Morphs->Children()) {
    auto morph = std::static_pointer_cast<TgrMorph>(node);
    if (auto mesh = byID.find(morph->TargetID); mesh != byID.end()) morphs.emplace(mesh->second.get(), morph);
  }
  for (const TgrNodePtr& node : Meshes->Children()) {
    auto skin = skins.find(node.get());
    auto morph = morphs.find(node.get());
    if (skin == skins.end() && morph == morphs.end()) continue;
    auto deformer = std::make_shared<TgrDeformer>();
    deformer->Name = node->Name;
    if (skin != skins.end()) {
      deformer->Skin = skin->second;
      for (int32_t id : deformer->Skin->JointIDs) {
        auto joint = byID.find(id);
        deformer->Joints.push_back(joint == byID.end() ? std::weak_ptr<TgrTree>() : std::weak_ptr<TgrTree>(joint->second));
      }
    }
    if (morph != morphs.end()) deformer->Morph = morph->second;
    deformer->Bind(std::static_pointer_cast<TgrPrimitive>(node));
    Deformers->AddChild(deformer);
    deformerOf_.emplace(node.get(), deformer);
  }
}

// ---- clips -------------------------------------------------------------------------------

std::vector<std::string> TgrLoader::ClipNames() const {
  std::vector<std::string> names;
  if (Clips)
    for (const TgrNodePtr& clip : Clips->Children()) names.push_back(clip->Name);
  return names;
}

int TgrLoader::FindClip(const std::string& name) const {
  const std::vector<std::string> names = ClipNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return int(i);
  // A number only when no clip bears it as its name.
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int number = std::stoi(name);
  return number >= 1 && number <= int(names.size()) ? number - 1 : -1;
}

void TgrLoader::UseClip(int index) {
  if (!Clips || index < 0 || index >= Clips->Count() || !AnimTransforms) return;
  auto& clip = static_cast<TgrClip&>(*Clips->Child(index));
  if (clip.FileOwn) return;
  for (const std::shared_ptr<TgrAnimPRS>& track : clip.Tracks)
    for (const TgrNodePtr& node : AnimTransforms->Children()) {
      auto& anim = static_cast<TgrAnimPRS&>(*node);
      if (anim.TargetID != track->TargetID) continue;
      anim.PositionTrack = std::move(track->PositionTrack);
      anim.RotationTrack = std::move(track->RotationTrack);
      break;
    }
  clip.Tracks.clear();
  Tracks.clear();
  for (const TgrNodePtr& node : AnimTransforms->Children()) {
    auto& anim = static_cast<TgrAnimPRS&>(*node);
    if (anim.PositionTrack) Tracks.push_back(anim.PositionTrack.get());
    if (anim.RotationTrack) Tracks.push_back(anim.RotationTrack.get());
  }
}

// ---- materials and objects ----------------------------------------------------------------

void TgrLoader::BuildMaterials() {
  MaterialList = std::make_shared<TgrTree>();
  if (!MaterialNodes) return;
  for (const TgrNodePtr& material : MaterialNodes->Children()) {
    MaterialList->AddChild(material);
    material->AutoPost = false;
    // A material from a file has one child at most, its map. Each child is looked
    // up in the node that is current at that step, as the chain grows downwards.
    TgrTree* current = material.get();
    int children = material->Count();
    for (int i = 0; i < children; ++i) {
      TgrTree* child = current->Child(i);
      if (!child || !child->IsA(TgrClassOf<TgrMap>())) continue;
      const auto& map = static_cast<const TgrMap&>(*child);

      auto texture = std::make_shared<TgrTexture>();
      texture->AutoPost = false;
      if (TgrNodePtr image = TextureMaps ? TextureMaps->ChildPtr(map.TextureIndex) : nullptr)
        texture->SetMap(std::static_pointer_cast<TgrTexMap2d>(image));
      current->AddChild(texture);
      current = texture.get();

      if (map.Kind == 1) {
        texture->EnsureEnv()->asSimple()->SetMode(2);  // modulate with the lit colour
        if (texture->Map && texture->Map->BitsPerPixel == 32) {
          auto blend = std::make_shared<TgrBlend>();
          blend->AutoPost = false;
          blend->SrcFactor = GL_SRC_ALPHA;
          blend->DstFactor = GL_ONE_MINUS_SRC_ALPHA;
          current->AddChild(blend);
          current = blend.get();
        }
      }
    }
  }
}

std::shared_ptr<TgrTree> TgrLoader::BuildObject(const std::string& name) {
  auto root = std::make_shared<TgrTree>();
  if (!Meshes) return root;
  for (const TgrNodePtr& node : Meshes->Children())
    if (node->IsA(TgrClassOf<TgrPrimitive>()) && node->Name == name)
      AttachObject(*root, std::static_pointer_cast<TgrPrimitive>(node));
  return root;
}

void TgrLoader::AttachObject(TgrTree& parent, const std::shared_ptr<TgrPrimitive>& mesh) {
  AttachObject(parent, mesh, 0);
}

namespace {

// The first node of `list` (TgrPRS or TgrAnimPRS) that targets `id`.
template <typename T>
TgrNodePtr FirstTargeting(const std::shared_ptr<TgrTree>& list, int32_t id) {
  if (!list) return nullptr;
  for (const TgrNodePtr& node : list->Children())
    if (static_cast<const T&>(*node).TargetID == id) return node;
  return nullptr;
}

// Adds `node` unless `parent` lists it already; returns whether it was added.
bool AddChildOnce(TgrTree& parent, const TgrNodePtr& node) {
  const auto& children = parent.Children();
  if (std::find(children.begin(), children.end(), node) != children.end()) return false;
  parent.AddChild(node);
  return true;
}

}  // namespace

void TgrLoader::AttachObject(TgrTree& parent, const std::shared_ptr<TgrPrimitive>& mesh, int depth) {
  // The loaded hierarchy is checked to be a forest of bounded depth; the guard keeps
  // lists changed by hand from recursing without end.
  if (depth > kMaxMeshNesting) return;
  mesh->Materials = MaterialList;
  mesh->ChoosePaintPath();

  TgrTree* holder = &parent;
  TgrNodePtr transform = FirstTargeting<TgrAnimPRS>(AnimTransforms, mesh->ID);
  if (!transform) transform = FirstTargeting<TgrPRS>(Transforms, mesh->ID);
  if (transform) {
    AddChildOnce(parent, transform);
    transform->Name = mesh->Name;
    holder = transform.get();
  }
  AddChildOnce(*holder, mesh);
  if (auto deformer = deformerOf_.find(mesh.get()); deformer != deformerOf_.end())
    AddChildOnce(*mesh, deformer->second);

  for (const TgrNodePtr& node : Meshes->Children())
    if (node != mesh && node->IsA(TgrClassOf<TgrPrimitive>()) && node->ParentID == mesh->ID)
      AttachObject(*mesh, std::static_pointer_cast<TgrPrimitive>(node), depth + 1);
}
