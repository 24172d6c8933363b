// primitive.h: the mesh node.
//
// TgrPrimitive holds an interleaved array of float vertices whose layout is a bit set
// (Format), an optional index array and optional face groups, each drawing a range
// of the indexes with one primitive mode and, when the mesh has a materials list, one
// material. Action issues the geometry through one of five paint paths, chosen by
// ChoosePaintPath once the geometry is final.
//
// Building a mesh in code (the layout must be known before vertices are allocated):
//   auto m = std::make_shared<TgrPrimitive>();
//   m->SetPositionXYZ(); m->AddTexCoord2();
//   m->SetVertexCount(100); m->SetIndexCount(600); m->SetFaceCount(1);
//   m->Faces[0] = {GL_TRIANGLES, 0, 0, 600};
//   m->SetVertex(i, x, y, z); m->SetTexCoord(0, i, u, v); m->Indexes[k] = ...;
//   m->ChoosePaintPath();
//
// Safety: ChoosePaintPath records the largest index; the indexed paths draw nothing
// when an index reaches VertexCount, skip face groups whose range leaves Indexes, and
// no path reads past Vertices. Change Indexes only before ChoosePaintPath.
//
// Read and the building operations make no GL calls; painting, Compile and
// ReleaseList need the rendering context. Rendering thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/geometry.h"
#include "scene/transform.h"

// One face group: 16 bytes, as a scene file stores it.
struct TgrFaceGroup {
  int32_t Mode = 0;           // primitive mode for glDrawElements (4 = triangles)
  int32_t MaterialIndex = 0;  // child of Materials applied while the group is drawn
  int32_t FirstIndex = 0;     // first entry of Indexes used by the group
  int32_t IndexCount = 0;     // number of index entries drawn
};
static_assert(sizeof(TgrFaceGroup) == 16);

// Storage whose resize leaves new elements unset, for arrays that are filled in full
// right after they grow (a mesh reading its geometry from a file pays for one copy,
// not a clear and a copy). Growth through the setters still zeroes what is new.
template <typename T>
struct TgrUninitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TgrUninitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using TgrPrimitiveVertices = std::vector<float, TgrUninitAllocator<float>>;
using TgrPrimitiveIndexes = std::vector<int32_t, TgrUninitAllocator<int32_t>>;
using TgrMeshFaces = std::vector<TgrFaceGroup>;

// Bits of TgrPrimitive::Format.
enum : uint32_t {
  vfPosition2 = 0x1,
  vfPosition3 = 0x2,
  vfPosition4 = 0x4,
  vfNormal = 0x8,
  vfColor3 = 0x10,
  vfColor4 = 0x20,
  vfTexCoord2 = 0x40,  // texture set k, 2 components: vfTexCoord2 << 2k
  vfTexCoord3 = 0x80,  // texture set k, 3 components: vfTexCoord3 << 2k
};

// The paint path Action uses; ppPlain is only the new mesh's default.
enum TgrPaintPath { ppPlain, ppFakeArray, ppVertexArray, ppFaces, ppMaterialFaces };

class TgrPrimitive : public TgrPositional {
  DW_GR_NODE_CLASS()

  TgrPrimitive();

  TgrPrimitiveVertices Vertices;  // VertexCount * Stride floats
  TgrPrimitiveIndexes Indexes;
  TgrPrimitiveIndexes SmoothIndexes;  // a triangle list used only by ComputeSmoothNormals
  TgrMeshFaces Faces;
  // The materials that face groups index (its children). Shared, not owned by the mesh
  // alone: the loader hangs one list under every mesh of a file.
  std::shared_ptr<TgrTree> Materials;
  bool Visible = true;
  bool PaintChildren = true;  // Action also paints the children (off while compiling)

  // ---- layout and sizes ----
  uint32_t Format() const { return format_; }
  int32_t Stride() const { return stride_; }  // floats per vertex
  int32_t VertexCount() const { return vertexCount_; }
  int32_t IndexCount() const { return indexCount_; }
  int32_t FaceCount() const { return faceCount_; }
  int32_t SmoothIndexCount() const { return smoothIndexCount_; }
  int32_t PositionOffset() const { return positionOffset_; }
  int32_t NormalOffset() const { return normalOffset_; }
  int32_t ColorOffset() const { return colorOffset_; }
  // Offset of texture set `set` (0..7); set 8 gives the total, which is Stride.
  int32_t TexCoordOffset(int set) const { return set < 8 ? texCoordOffset_[set] : stride_; }
  uint32_t DisplayList() const { return displayList_; }
  TgrPaintPath PaintPath() const { return paintPath_; }

  // Stores Format and recomputes offsets and Stride; Vertices are not resized.
  void SetFormat(uint32_t bits);
  // Clears the position bits and sets the 3-component one; no layout change.
  void SetPositionXYZ();
  // Sets the 2-component bit of texture set 0; no layout change.
  void AddTexCoord2();
  // Stores N (a negative N counts as 0); computes the layout first if Stride is still
  // 0; resizes Vertices to N * Stride, keeping what fits.
  void SetVertexCount(int32_t n);
  // Store N and resize; new entries are zero.
  void SetIndexCount(int32_t n);
  void SetFaceCount(int32_t n);
  void SetSmoothIndexCount(int32_t n);
  // Writes the first three floats of vertex `index` when the format has 3-component
  // positions and the index is in range; otherwise does nothing.
  void SetVertex(int32_t index, float x, float y, float z);
  void SetVertex(int32_t index, TVec3 v) { SetVertex(index, v.x, v.y, v.z); }
  // Writes the normal of vertex `index` when the format has normals and the index is
  // in range; otherwise does nothing.
  void SetNormal(int32_t index, float x, float y, float z);
  void SetNormal(int32_t index, TVec3 n) { SetNormal(index, n.x, n.y, n.z); }
  // Writes U, V at texture set `set` of vertex `index`; out-of-range sets or vertices
  // are ignored rather than written past the array.
  void SetTexCoord(int set, int32_t index, float u, float v);
  void SetVisible(bool value) { Visible = value; }

  // Selects the paint path from the geometry and Materials; call after the geometry
  // is final (Read and Assign call it themselves).
  void ChoosePaintPath();
  // The largest entry of Indexes, read as unsigned, as ChoosePaintPath found it.
  uint32_t MaxIndex() const { return maxIndex_; }
  // Runs the selected paint path.
  void Paint();

  // ---- node operations ----
  // MESH payload after the node head: seven unused floats, Format, VertexCount,
  // IndexCount, FaceCount, then the vertices, indexes and face groups.
  bool Read(TStream& stream, bool withHeader) override;
  bool Write(TStreamWriter& stream, bool withHeader) override;
  // Draws the mesh when Visible (the display list if there is one, else the paint
  // path), then, when PaintChildren, the positional behaviour and the children.
  bool Action() override;

  // ---- operations of the mesh, in slot order ----
  virtual float* VertexPtr(int32_t index);
  virtual float* NormalPtr(int32_t index);
  virtual void PaintFaces();
  virtual void PaintMaterialFaces();
  // Flat normals of an unindexed triangle list, (R - Q) x (R - P) for vertices P, Q, R.
  virtual void ComputeNormals();
  // Per-vertex sums of the face normals of SmoothIndexes' triangles, normalised.
  virtual void ComputeSmoothNormals();
  // Flat normals of the indexed triangles, (A - B) x (A - C); a shared vertex keeps the
  // normal of the last triangle that uses it.
  virtual void ComputeIndexedNormals();
  // normalise((A - B) x (A - C)); a degenerate triangle gives the zero vector.
  virtual void FaceNormal(const float* a, const float* b, const float* c, TVec3& n);
  // Copies format, vertices, indexes, smooth indexes and face groups of `source`, then
  // chooses the paint path. Materials, Visible, DisplayList, name and IDs are not copied.
  virtual bool Assign(const TgrPrimitive& source);
  // Records the mesh drawing (without the children) into a display list; from then on
  // Action replays it and later geometry changes are not seen until ReleaseList.
  virtual bool Compile();
  virtual bool ReleaseList();

  // The paths themselves (PaintFaces and PaintMaterialFaces are above).
  void PaintPlain();
  void PaintFakeArray();
  void PaintVertexArray();

 private:
  void ComputeLayout();
  bool HasVertexData() const;      // Vertices hold VertexCount whole vertices
  bool IndexesInRange() const;     // every index below VertexCount (as of ChoosePaintPath)
  bool GroupInRange(const TgrFaceGroup& group) const;
  void SetUpArrays(bool normalBeforeTexture);
  void DrawGroup(const TgrFaceGroup& group);
  void PaintNormalLines();

  uint32_t format_ = vfPosition3;
  int32_t stride_ = 0;
  int32_t vertexCount_ = 0;
  int32_t indexCount_ = 0;
  int32_t faceCount_ = 0;
  int32_t smoothIndexCount_ = 0;
  int32_t positionOffset_ = 0;
  int32_t normalOffset_ = 0;
  int32_t colorOffset_ = 0;
  int32_t texCoordOffset_[8] = {};
  uint32_t displayList_ = 0;
  TgrPaintPath paintPath_ = ppPlain;
  uint32_t maxIndex_ = 0;      // largest entry of Indexes (as unsigned) at ChoosePaintPath
  bool indexesKnown_ = false;  // maxIndex_ describes the current Indexes
};
