// loader.h: reads a .y3d scene file into scene-graph nodes and builds ready-to-paint
// subtrees of its named objects.
//
//   TgrLoader loader;
//   loader.RegisterStandardChunks();
//   loader.LoadFromFile("trumpet.y3d");                       // raises ELoadError
//   std::shared_ptr<TgrTree> trumpet = loader.BuildObject("Trumpet");
//   // free the loader; keep `trumpet` and call trumpet->Action() every frame
//
// LoadFromStream walks the chunks (chunk.h) with one node class per registered chunk
// kind, sorts the top-level nodes into lists by class, and links every material to
// its texture map (and blending, for 32-bit maps of kind 1) in MaterialList. The
// lists hold shared references: nodes live as long as the loader or any tree built
// from it, and every mesh attached by BuildObject keeps MaterialList alive.
//
// Errors: every failure raises ELoadError, whose text names the file and the byte
// offset ("trumpet.y3d: Stream read error at byte 1234"); a file that cannot be
// opened says "Cannot open file /full/path/trumpet.y3d: No such file or directory"
// (OpenFailed() tells this case apart). Malformed files are refused before
// anything unsafe happens; the checks and their messages are listed in loader.cpp
// and chunk.cpp. A failed load leaves the loader's lists as they were.
//
// Skins and morph targets (SKIN, MRPH chunks, scene/skin.h) deform the mesh whose ID
// they target: the loader checks them against that mesh and hangs a TgrDeformer
// (scene/deformer.h) under the mesh, which PoseModel drives each frame.
//
// Clips (CLIP chunks, scene/clip.h) name the file's animations: the file's own CTRL
// chunks are the first, and a clip that carries tracks is another. UseClip puts one in
// place before BuildObject; a file without CLIP chunks has its one animation only.
//
// Texture maps that name an image file instead of embedding one load it while they
// are read, from ImageFolder (the current directory while it is empty):
//   loader.ImageFolder = "models";    // before LoadFromFile("models/engine.y3d")
// Light and embedded-texture chunks make GL calls while they are read, so load with
// the rendering context current. Rendering thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/chunk.h"
#include "math/anim.h"
#include "scene/stream.h"
#include "scene/tree.h"

class TgrPrimitive;

// A load failure, as the user reads it. Reason() is the bare cause ("Stream read
// error"), FileName() the file (empty for an unnamed stream), Offset() the byte.
class ELoadError : public EStreamError {
 public:
  ELoadError(const std::string& fileName, const std::string& reason, size_t offset);
  // The file could not be opened: the text is the reason alone.
  static ELoadError OpenFailure(const std::string& fileName, const std::string& reason);

  const std::string& FileName() const { return fileName_; }
  const std::string& Reason() const { return reason_; }
  // The file was not there or could not be read at all (no offset applies).
  bool OpenFailed() const { return openFailed_; }

 private:
  ELoadError(const std::string& text, const std::string& fileName, const std::string& reason,
             size_t offset);
  std::string fileName_;
  std::string reason_;
  bool openFailed_ = false;
};

// One registry entry: chunks whose header words equal (Magic, ChunkType) become nodes
// of NodeClass.
struct TgrLoaderClass {
  TgrNodeClass NodeClass = nullptr;
  uint32_t Magic = GOAT;
  uint32_t ChunkType = 0;
};

// How deep meshes may hang below each other through ParentID. Files use a few levels;
// the limit keeps attaching, painting and freeing a hostile chain within the stack.
inline constexpr int kMaxMeshNesting = 64;

class TgrLoader : private TChunkReader {
 public:
  TgrLoader() = default;
  TgrLoader(const TgrLoader&) = delete;
  TgrLoader& operator=(const TgrLoader&) = delete;

  // Removes an entry with the same (magic, chunkType), then appends the new one.
  void RegisterChunk(TgrNodeClass nodeClass, uint32_t magic, uint32_t chunkType);
  // MESH, MTRL, MMAP, TXTR, IPRS, CAMR, CTRL, LGHT, SKIN, MRPH, CLIP, in this order, all
  // with GOAT.
  void RegisterStandardChunks();
  // The first entry with both words equal, or null.
  TgrNodeClass FindChunkClass(uint32_t magic, uint32_t chunkType) const;
  const std::vector<TgrLoaderClass>& Registry() const { return registry_; }

  // Opens the file (a relative name resolves against the current directory) and
  // loads it with LoadFromStream.
  void LoadFromFile(const std::string& fileName);
  // Reads every chunk from the stream's position, fills the lists, builds materials.
  void LoadFromStream(TStream& stream);
  // Makes MaterialList from MaterialNodes: each material (AutoPost off) gets a
  // texture (AutoPost off) for its map, with a modulate environment for map kind 1
  // and, when that map's image has 32 bits per pixel, a blend node under the texture.
  void BuildMaterials();
  // A new tree whose children are the subtrees of every mesh named exactly `name`
  // (case-sensitive), in file order; empty when none is. The caller owns it.
  std::shared_ptr<TgrTree> BuildObject(const std::string& name);
  // Hangs `mesh` under `parent`, below its animated transform if one targets its ID,
  // else below its static transform if one does; its deformer, if it has one, under
  // it; then its child meshes (ParentID == its ID) under it, the same way. A node already listed by the parent it would be
  // added to is not added again, so building an object twice, or two meshes sharing
  // one transform, paints each mesh once.
  void AttachObject(TgrTree& parent, const std::shared_ptr<TgrPrimitive>& mesh);

  // The clips' names in file order ("" for a clip without one); empty for a file
  // without CLIP chunks.
  std::vector<std::string> ClipNames() const;
  // The clip named `name`, else numbered `name` from 1 ("2"), as an index into Clips;
  // -1 when there is none.
  int FindClip(const std::string& name) const;
  // Moves the tracks of clip `index` into the animated transforms they target, so the
  // file plays that clip (tracks without a transform to go to are dropped), and remakes
  // Tracks. A clip of the file's own animation, or an index out of range, changes
  // nothing. Once per load: the clip gives its tracks away.
  void UseClip(int index);

  // Where image files named by texture maps are looked for; empty: the current
  // directory. Scene files name their images by a path relative to this folder.
  std::string ImageFolder;

  // The lists, remade by every LoadFromStream (null before the first).
  std::shared_ptr<TgrTree> Nodes;           // every top-level node, file order
  std::shared_ptr<TgrTree> Meshes;          // top-level nodes of no other list (meshes, cameras)
  std::shared_ptr<TgrTree> TextureMaps;     // TgrTexMap2d, file order
  std::shared_ptr<TgrTree> Maps;            // TgrMap
  std::shared_ptr<TgrTree> MaterialNodes;   // TgrMaterial, file order
  std::shared_ptr<TgrTree> Transforms;      // TgrPRS
  std::shared_ptr<TgrTree> AnimTransforms;  // TgrAnimPRS
  std::shared_ptr<TgrTree> Lights;          // TgrLight; LightIndex = position here
  std::shared_ptr<TgrTree> Skins;           // TgrSkin, file order
  std::shared_ptr<TgrTree> Morphs;          // TgrMorph, file order
  std::shared_ptr<TgrTree> Clips;           // TgrClip, file order
  std::shared_ptr<TgrTree> Deformers;       // TgrDeformer, one a deformed mesh, mesh order
  std::vector<TAnim*> Tracks;               // tracks of AnimTransforms, position first (owned by the nodes)
  std::shared_ptr<TgrTree> MaterialList;    // material chains; every attached mesh's Materials

 private:
  // Where things were read, for error offsets after the walk.
  struct TReadRecord {
    std::unordered_map<const TgrTree*, size_t> ChunkStart;  // node -> its chunk's first byte
    std::unordered_map<const TgrTree*, TChunkHeader> Header;  // node -> its chunk's header
    std::unordered_map<const TgrTree*, size_t> FacesAt;     // mesh -> first face group byte
    std::vector<const TgrTree*> MeshesRead;                 // every mesh, nested ones too
  };

  TgrNodeClass ChunkClass(uint32_t magic, uint32_t chunkType) const override;
  void NodeMade(TgrTree& node) override;
  void PayloadRead(TgrTree& node, const TChunkHeader& header, TStream& stream, size_t chunkEnd) override;
  void SortNodes();
  void CheckReferences() const;
  void ThrowIfAMaterialWasSwallowed(size_t group, int32_t material) const;
  void CheckMeshHierarchy() const;
  void CheckDeformations() const;
  void MakeDeformers();
  void AttachObject(TgrTree& parent, const std::shared_ptr<TgrPrimitive>& mesh, int depth);

  std::vector<TgrLoaderClass> registry_;
  TReadRecord* record_ = nullptr;  // set while LoadFromStream runs
  std::unordered_map<const TgrTree*, TgrNodePtr> deformerOf_;  // mesh -> its deformer
};
