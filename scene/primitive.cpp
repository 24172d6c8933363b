/*
 * Stores a mesh as interleaved floats and draws it by the cheapest of several GL routes that its
 * data allows. A format bit set fixes where each component lies in a vertex, and the setters,
 * normal builders and painters all work from those offsets. ChoosePaintPath must run after the
 * geometry changes: it records the largest index and picks the route that Paint later follows. The
 * array routes check sizes and indexes before GL sees a pointer, and draw nothing if a check
 * fails. Read and Assign refill the arrays and choose the route again, while Compile freezes the
 * drawing into a display list.
 */
#include "scene/primitive.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "scene/capabilities.h"
#include "scene/debug.h"

DW_GR_DEFINE_NODE_CLASS(TgrPrimitive, TgrPositional);

namespace {

// True when at least one of the bits is set, so a mask of two bits asks for either.
bool Has(uint32_t format, uint32_t bits) { return (format & bits) != 0; }

// Component sizes as the paint paths test the bits (each path's own order).
int PaintPositionSize(uint32_t f) {
  // With both the 3 and the 4 component bits set this gives 3, while ComputeLayout reserves 4
  // floats; the stride still steps over the fourth.
  return Has(f, vfPosition3) ? 3 : Has(f, vfPosition4) ? 4 : Has(f, vfPosition2) ? 2 : 0;
}
int PaintTexCoordSize(uint32_t f) {
  return Has(f, vfTexCoord2) ? 2 : Has(f, vfTexCoord3) ? 3 : 0;
}
int PaintColorSize(uint32_t f) {
  return Has(f, vfColor4) ? 4 : Has(f, vfColor3) ? 3 : 0;
}

// Texture set 1 sits two bits above set 0, so this is 0x40 << 2 = 0x100.
constexpr uint32_t kSet1TexCoord2 = vfTexCoord2 << 2;

}  // namespace

TgrPrimitive::TgrPrimitive() { ID = 0; }

// ---- layout and sizes -------------------------------------------------------------

void TgrPrimitive::ComputeLayout() {
  // Components are packed in the fixed order position, normal, colour, texture sets 0 to 7. Format
  // 0x4A (3-component position, normal, 2-component set 0) puts the normal at 3 and set 0 at 6,
  // and gives a stride of 8. An absent component takes no room, and its offset equals that of
  // whatever follows it.
  const uint32_t f = format_;
  int32_t offset = 0;
  positionOffset_ = 0;
  offset += Has(f, vfPosition4) ? 4 : Has(f, vfPosition3) ? 3 : Has(f, vfPosition2) ? 2 : 0;
  normalOffset_ = offset;
  offset += Has(f, vfNormal) ? 3 : 0;
  colorOffset_ = offset;
  offset += Has(f, vfColor4) ? 4 : Has(f, vfColor3) ? 3 : 0;
  for (int k = 0; k < 8; ++k) {
    texCoordOffset_[k] = offset;
    offset += Has(f, vfTexCoord3 << (2 * k)) ? 3 : Has(f, vfTexCoord2 << (2 * k)) ? 2 : 0;
  }
  stride_ = offset;
}

void TgrPrimitive::SetFormat(uint32_t bits) {
  format_ = bits;
  ComputeLayout();
}

void TgrPrimitive::SetPositionXYZ() { format_ = (format_ & ~uint32_t(0x7)) | vfPosition3; }

void TgrPrimitive::AddTexCoord2() { format_ |= vfTexCoord2; }

void TgrPrimitive::SetVertexCount(int32_t n) {
  vertexCount_ = std::max(n, 0);
  // The layout is computed here just for a mesh that has none yet. Once Stride is set, new format
  // bits take effect through SetFormat, so choose them before the first call.
  if (stride_ == 0) ComputeLayout();
  // The explicit 0.0f matters: with this vector's allocator, a resize without a value leaves the
  // new floats unset.
  Vertices.resize(size_t(vertexCount_) * size_t(stride_), 0.0f);
}

void TgrPrimitive::SetIndexCount(int32_t n) {
  indexCount_ = std::max(n, 0);
  Indexes.resize(size_t(indexCount_), 0);
  // The recorded largest index no longer describes the array, so the indexed paths draw nothing
  // until ChoosePaintPath runs again.
  indexesKnown_ = false;
}

void TgrPrimitive::SetFaceCount(int32_t n) {
  faceCount_ = std::max(n, 0);
  Faces.resize(size_t(faceCount_));
}

void TgrPrimitive::SetSmoothIndexCount(int32_t n) {
  smoothIndexCount_ = std::max(n, 0);
  SmoothIndexes.resize(size_t(smoothIndexCount_), 0);
}

void TgrPrimitive::SetVertex(int32_t index, float x, float y, float z) {
  if (!Has(format_, vfPosition3) || index < 0 || index >= vertexCount_) return;
  float* p = VertexPtr(index);
  // The vertex count alone does not prove that the slot exists: SetFormat can raise Stride without
  // resizing Vertices, so the write is checked against the array's real end.
  if (p + 3 > Vertices.data() + Vertices.size()) return;
  p[0] = x, p[1] = y, p[2] = z;
}

void TgrPrimitive::SetNormal(int32_t index, float x, float y, float z) {
  if (!Has(format_, vfNormal) || index < 0 || index >= vertexCount_) return;
  float* n = NormalPtr(index);
  if (n + 3 > Vertices.data() + Vertices.size()) return;
  n[0] = x, n[1] = y, n[2] = z;
}

void TgrPrimitive::SetTexCoord(int set, int32_t index, float u, float v) {
  if (set < 0 || set > 7 || index < 0 || index >= vertexCount_) return;
  // With a stride of 8 and set 0 at offset 6, vertex 2 keeps its pair at floats 22 and 23.
  size_t at = size_t(index) * size_t(stride_) + size_t(texCoordOffset_[set]);
  if (at + 2 > Vertices.size()) return;
  Vertices[at] = u;
  Vertices[at + 1] = v;
}

float* TgrPrimitive::VertexPtr(int32_t index) {
  // Not range checked, so callers test the index first. The pointer is lost when Vertices is
  // resized. With a stride of 8, vertex 2 starts at float 16.
  return Vertices.data() + ptrdiff_t(index) * stride_ + positionOffset_;
}

float* TgrPrimitive::NormalPtr(int32_t index) {
  return Vertices.data() + ptrdiff_t(index) * stride_ + normalOffset_;
}

// ---- paint path choice and safety checks -----------------------------------------

void TgrPrimitive::ChoosePaintPath() {
  uint32_t largest = 0;
  // Indexes is public and may have been resized directly, so the scan stops at the shorter of the
  // count and the array.
  const size_t n = std::min(size_t(indexCount_), Indexes.size());
  // The cast makes -1 count as 4294967295, which no vertex count reaches, so one negative entry is
  // enough to stop the indexed paths.
  for (size_t i = 0; i < n; ++i) largest = std::max(largest, uint32_t(Indexes[i]));
  maxIndex_ = largest;
  indexesKnown_ = true;

  // The tests go from general to specific and the last one that holds wins. 600 indexes with one
  // face group and no Materials end at ppFaces; face groups without indexes stay at ppFakeArray.
  paintPath_ = ppFakeArray;
  if (indexCount_ > 0) paintPath_ = ppVertexArray;
  if (indexCount_ > 0 && faceCount_ > 0) paintPath_ = ppFaces;
  if (indexCount_ > 0 && faceCount_ > 0 && Materials) paintPath_ = ppMaterialFaces;
}

bool TgrPrimitive::HasVertexData() const {
  return Vertices.size() >= size_t(vertexCount_) * size_t(stride_);
}

// Indexes are handed to GL as unsigned, so a negative entry counts as huge.
bool TgrPrimitive::IndexesInRange() const {
  // For 100 vertices a largest index of 99 passes and 100 fails. A mesh with no indexes still
  // needs ChoosePaintPath to have run.
  return indexesKnown_ && Indexes.size() >= size_t(indexCount_) &&
         (indexCount_ == 0 || maxIndex_ < uint32_t(vertexCount_));
}

bool TgrPrimitive::GroupInRange(const TgrFaceGroup& g) const {
  // The sum is taken in 64 bits because two large int32 values could overflow: 2,000,000,000 +
  // 2,000,000,000 does not fit in 32 bits.
  return g.FirstIndex >= 0 && g.IndexCount >= 0 &&
         int64_t(g.FirstIndex) + int64_t(g.IndexCount) <= int64_t(indexCount_);
}

void TgrPrimitive::Paint() {
  switch (paintPath_) {
    case ppPlain: PaintPlain(); break;
    case ppFakeArray: PaintFakeArray(); break;
    case ppVertexArray: PaintVertexArray(); break;
    case ppFaces: PaintFaces(); break;
    case ppMaterialFaces: PaintMaterialFaces(); break;
  }
}

// ---- painting ----------------------------------------------------------------------

bool TgrPrimitive::Action() {
  const bool vertexArrayRange = TgrGlOffers("GL_NV_vertex_array_range");
  // The range state covers the mesh's own drawing and is switched off again before the children
  // are painted.
  if (vertexArrayRange) gl->EnableClientState(GL_VERTEX_ARRAY_RANGE_NV);
  if (Visible) {
    if (displayList_ != 0)
      gl->CallList(displayList_);
    else
      Paint();
  }
  if (vertexArrayRange) gl->DisableClientState(GL_VERTEX_ARRAY_RANGE_NV);
  CheckGLError("TgrPrimitive.Action");
  if (PaintChildren) TgrPositional::Action();
  return true;
}

void TgrPrimitive::PaintPlain() {
  if (!HasVertexData()) return;
  const uint32_t f = format_;
  if (Has(f, vfColor3 | vfColor4)) gl->Enable(GL_COLOR_MATERIAL);
  // The entry point is tested as a pointer, so the coordinates of set 1 are left out where the
  // driver does not provide it.
  const bool set1 = Has(f, kSet1TexCoord2) && gl->MultiTexCoord2fvARB;
  gl->Begin(GL_TRIANGLES);
  for (int32_t i = 0; i < vertexCount_; ++i) {
    const float* v = Vertices.data() + size_t(i) * size_t(stride_);
    if (Has(f, vfNormal)) gl->Normal3fv(v + normalOffset_);
    if (Has(f, vfColor3))
      gl->Color3fv(v + colorOffset_);
    else if (Has(f, vfColor4))
      gl->Color4fv(v + colorOffset_);
    if (Has(f, vfTexCoord2))
      gl->TexCoord2fv(v + texCoordOffset_[0]);
    else if (Has(f, vfTexCoord3))
      gl->TexCoord3fv(v + texCoordOffset_[0]);
    if (set1) gl->MultiTexCoord2fvARB(GL_TEXTURE1_ARB, v + texCoordOffset_[1]);
    // The position has to come last: glVertex emits the vertex with whatever normal, colour and
    // texture coordinates are current at that moment.
    if (Has(f, vfPosition4))
      gl->Vertex4fv(v + positionOffset_);
    else if (Has(f, vfPosition3))
      gl->Vertex3fv(v + positionOffset_);
    else if (Has(f, vfPosition2))
      gl->Vertex2fv(v + positionOffset_);
  }
  gl->End();
  CheckGLError("TgrPrimitive.PaintPlain");
}

// Points the client arrays into the interleaved vertices. The array paths differ
// only in whether the normal array is set before or after texture set 0.
void TgrPrimitive::SetUpArrays(bool normalBeforeTexture) {
  const uint32_t f = format_;
  // GL counts the stride in bytes, so 8 floats become 32, while the offsets below are added to a
  // float pointer and stay in floats.
  const GLsizei stride = stride_ * GLsizei(sizeof(float));
  const float* base = Vertices.data();
  auto normals = [&] {
    if (!Has(f, vfNormal)) return;
    gl->EnableClientState(GL_NORMAL_ARRAY);
    gl->NormalPointer(GL_FLOAT, stride, base + normalOffset_);
  };
  auto texCoords = [&] {
    if (int size = PaintTexCoordSize(f)) {
      gl->EnableClientState(GL_TEXTURE_COORD_ARRAY);
      gl->TexCoordPointer(size, GL_FLOAT, stride, base + texCoordOffset_[0]);
    }
  };
  if (int size = PaintPositionSize(f)) {
    gl->EnableClientState(GL_VERTEX_ARRAY);
    gl->VertexPointer(size, GL_FLOAT, stride, base + positionOffset_);
  }
  if (normalBeforeTexture) {
    normals();
    texCoords();
  } else {
    texCoords();
    normals();
  }
  if (int size = PaintColorSize(f)) {
    gl->EnableClientState(GL_COLOR_ARRAY);
    // With lighting on, GL takes vertex colours into account just when colour material is enabled.
    gl->Enable(GL_COLOR_MATERIAL);
    gl->ColorPointer(size, GL_FLOAT, stride, base + colorOffset_);
  }
}

// The unindexed and single-draw paths bracket their arrays with the client-attribute
// stack like the face paths: an array left enabled would point into this mesh's
// vertices long after the draw, and the next array draw of a mesh without that
// component would read it past its end.
void TgrPrimitive::PaintFakeArray() {
  // With a stride of 0, HasVertexData asks for 0 floats and holds for any array, so that case
  // needs its own test.
  if (stride_ == 0 || Vertices.empty() || !HasVertexData()) return;
  gl->PushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  SetUpArrays(/*normalBeforeTexture=*/false);
  gl->DrawArrays(GL_TRIANGLES, 0, vertexCount_);
  gl->PopClientAttrib();
  CheckGLError("TgrPrimitive.PaintFakeArray");
}

void TgrPrimitive::PaintVertexArray() {
  if (Vertices.empty() || !HasVertexData() || !IndexesInRange()) return;
  gl->PushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  SetUpArrays(/*normalBeforeTexture=*/false);
  gl->DrawElements(GL_TRIANGLES, indexCount_, GL_UNSIGNED_INT, Indexes.data());
  gl->PopClientAttrib();
  PaintNormalLines();
  CheckGLError("TgrPrimitive.PaintVertexArray");
}

// White lines of length 5 along each vertex normal. A mesh without normals has
// nothing to show (and its vertices hold no three floats to read there).
void TgrPrimitive::PaintNormalLines() {
  if (!Has(format_, vfNormal)) return;
  gl->PushAttrib(kAllAttribBits);
  gl->Color3f(1, 1, 1);
  gl->Disable(GL_TEXTURE_CUBE_MAP_ARB);
  // Under lighting the current colour would not decide how the lines look, so it is turned off to
  // keep them white.
  gl->Disable(GL_LIGHTING);
  gl->Begin(GL_LINES);
  for (int32_t i = 0; i < vertexCount_; ++i) {
    const float* p = VertexPtr(i);
    const float* n = NormalPtr(i);
    gl->Vertex3fv(p);
    // A vertex at (1, 2, 3) with the normal (0, 1, 0) gets a line ending at (1, 7, 3).
    gl->Vertex3f(p[0] + 5 * n[0], p[1] + 5 * n[1], p[2] + 5 * n[2]);
  }
  gl->End();
  gl->PopAttrib();
}

void TgrPrimitive::DrawGroup(const TgrFaceGroup& g) {
  // A bad group is skipped by itself, and the other groups of the mesh are still drawn.
  if (!GroupInRange(g)) return;
  gl->DrawElements(GLenum(g.Mode), g.IndexCount, GL_UNSIGNED_INT, Indexes.data() + g.FirstIndex);
}

void TgrPrimitive::PaintFaces() {
  if (Vertices.empty() || !HasVertexData() || !IndexesInRange()) return;
  CheckGLError("TgrPrimitive.PaintFaces_0");
  gl->PushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  // The arrays are set once for all the groups, since each group differs just in its mode and its
  // range of Indexes.
  SetUpArrays(/*normalBeforeTexture=*/true);
  for (const TgrFaceGroup& g : Faces) DrawGroup(g);
  gl->PopClientAttrib();
  CheckGLError("TgrPrimitive.PaintFaces_1");
}

// One material Action/PostAction pair per run of groups with the same material. A
// group whose material index names no child of Materials is drawn with the state in
// force, like a group with index -1 before any material.
void TgrPrimitive::PaintMaterialFaces() {
  if (Vertices.empty() || !HasVertexData() || !IndexesInRange()) return;
  CheckGLError("TgrPrimitive.PaintMaterialFaces_0");
  // Materials is tested again because it is a public member that can be reset after the path was
  // chosen.
  auto material = [this](int32_t index) { return Materials ? Materials->Child(index) : nullptr; };
  gl->PushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  SetUpArrays(/*normalBeforeTexture=*/false);
  // -1 stands for no material in force. Groups with materials 0, 0, 1 run Action 0, two draws,
  // PostAction 0, Action 1, one draw, PostAction 1.
  int32_t current = -1;
  for (const TgrFaceGroup& g : Faces) {
    if (g.MaterialIndex != current) {
      // The outgoing material is undone before the next is applied, which keeps GL's attribute
      // stack from growing with each change.
      if (current >= 0)
        if (TgrTree* m = material(current)) m->PostAction();
      if (TgrTree* m = material(g.MaterialIndex)) m->Action();
      current = g.MaterialIndex;
    }
    DrawGroup(g);
  }
  // The loop closes a run when the next one starts, so the last run has to be closed here.
  if (current >= 0)
    if (TgrTree* m = material(current)) m->PostAction();
  gl->PopClientAttrib();
  CheckGLError("TgrPrimitive.PaintMaterialFaces_1");
}

// ---- normals -------------------------------------------------------------------------

void TgrPrimitive::FaceNormal(const float* a, const float* b, const float* c, TVec3& n) {
  // The edges run from a to b and a to c, each subtracted from a, and are kept in doubles to limit
  // cancellation between close points. For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) the result
  // is (0, 0, 1); swapping b and c flips it.
  const double ux = double(a[0]) - b[0], uy = double(a[1]) - b[1], uz = double(a[2]) - b[2];
  const double vx = double(a[0]) - c[0], vy = double(a[1]) - c[1], vz = double(a[2]) - c[2];
  const double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length == 0) {  // degenerate triangle: no direction to give
    n = TVec3{};
    return;
  }
  const double inv = 1.0 / length;
  n = TVec3{float(x * inv), float(y * inv), float(z * inv)};
}

// Normals are only written when the format has them; checking first also keeps the
// three-float position reads inside vertices that carry fewer floats.
void TgrPrimitive::ComputeNormals() {
  if (!Has(format_, vfNormal) || !HasVertexData()) return;
  // One or two vertices left over after the last whole triangle keep their old normals: of 7
  // vertices, the loop covers 0 to 5.
  for (int32_t t = 0; t + 2 < vertexCount_; t += 3) {
    TVec3 n;
    // The corners go in last to first, so the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) gets (0, 0,
    // -1).
    FaceNormal(VertexPtr(t + 2), VertexPtr(t + 1), VertexPtr(t), n);
    SetNormal(t, n);
    SetNormal(t + 1, n);
    SetNormal(t + 2, n);
  }
}

void TgrPrimitive::ComputeIndexedNormals() {
  if (!Has(format_, vfNormal) || !HasVertexData()) return;
  const int32_t count = std::min(indexCount_, int32_t(Indexes.size()));
  auto valid = [this](int32_t i) { return i >= 0 && i < vertexCount_; };
  for (int32_t t = 0; t + 2 < count; t += 3) {
    const int32_t a = Indexes[t], b = Indexes[t + 1], c = Indexes[t + 2];
    // VertexPtr does no range check, so a triangle with a bad index must be dropped before
    // FaceNormal reads its corners.
    if (!valid(a) || !valid(b) || !valid(c)) continue;
    TVec3 n;
    FaceNormal(VertexPtr(a), VertexPtr(b), VertexPtr(c), n);
    SetNormal(a, n);
    SetNormal(b, n);
    SetNormal(c, n);
  }
}

void TgrPrimitive::ComputeSmoothNormals() {
  if (!Has(format_, vfNormal) || !HasVertexData()) return;
  // The sums are built up in the normal slots themselves, so whatever they held must be cleared
  // first.
  for (int32_t i = 0; i < vertexCount_; ++i) SetNormal(i, 0, 0, 0);
  const int32_t count = std::min(smoothIndexCount_, int32_t(SmoothIndexes.size()));
  auto valid = [this](int32_t i) { return i >= 0 && i < vertexCount_; };
  auto addTo = [this](int32_t i, TVec3 n) {
    float* p = NormalPtr(i);
    SetNormal(i, TVector::Add(TVec3{p[0], p[1], p[2]}, n));
  };
  for (int32_t t = 0; t + 2 < count; t += 3) {
    const int32_t a = SmoothIndexes[t], b = SmoothIndexes[t + 1], c = SmoothIndexes[t + 2];
    if (!valid(a) || !valid(b) || !valid(c)) continue;
    TVec3 n;
    // Each face normal has unit length, so a small triangle counts as much as a large one. Faces
    // (0, 0, 1) and (1, 0, 0) sum to (1, 0, 1), which normalises to about (0.707, 0, 0.707).
    FaceNormal(VertexPtr(a), VertexPtr(b), VertexPtr(c), n);
    addTo(a, n);
    addTo(b, n);
    addTo(c, n);
  }
  for (int32_t i = 0; i < vertexCount_; ++i) {
    float* p = NormalPtr(i);
    SetNormal(i, TVector::Normalize(TVec3{p[0], p[1], p[2]}));
  }
}

// ---- copying, display lists, reading ---------------------------------------------------

bool TgrPrimitive::Assign(const TgrPrimitive& source) {
  if (&source != this) {
    // The format comes first because SetVertexCount sizes the array from the stride it sets.
    SetFormat(source.format_);
    SetVertexCount(source.vertexCount_);
    SetSmoothIndexCount(source.smoothIndexCount_);
    SetIndexCount(source.indexCount_);
    SetFaceCount(source.faceCount_);
    auto copy = [](const auto& from, auto& to) {
      // The source's arrays are public and may not match its counts, so the copy is limited to the
      // shorter side.
      std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
    };
    copy(source.Vertices, Vertices);
    copy(source.SmoothIndexes, SmoothIndexes);
    copy(source.Indexes, Indexes);
    copy(source.Faces, Faces);
  }
  // Also run on self-assignment. It is needed because SetIndexCount dropped the index check, and
  // it looks at this mesh's own Materials, not the source's.
  ChoosePaintPath();
  return true;
}

bool TgrPrimitive::Compile() {
  // Children are left out of the recording so that they keep being painted live after each replay
  // of the list.
  PaintChildren = false;
  const GLuint list = gl->GenLists(1);
  gl->NewList(list, GL_COMPILE);
  Action();
  gl->EndList();
  // Stored after the recording ends: with a list already set, Action would call it instead of
  // issuing the geometry.
  displayList_ = list;
  PaintChildren = true;
  return true;
}

bool TgrPrimitive::ReleaseList() {
  // glDeleteLists ignores names that have no list, so a call on an uncompiled mesh has no effect.
  gl->DeleteLists(displayList_, 1);
  displayList_ = 0;
  return true;
}

bool TgrPrimitive::Read(TStream& stream, bool withHeader) {
  SkipChunkHeader(stream, withHeader);
  ReadNodeHead(stream);
  float placement[7];  // object position and rotation: placement comes from transform chunks
  stream.ReadArray(placement, 7);
  const size_t countsAt = stream.Position();
  const uint32_t format = stream.ReadUInt32();
  const int32_t vertexCount = stream.ReadInt32();
  const int32_t indexCount = stream.ReadInt32();
  const int32_t faceCount = stream.ReadInt32();
  if (vertexCount < 0 || indexCount < 0 || faceCount < 0)
    throw EStreamError("negative mesh count (vertices " + std::to_string(vertexCount) + ", indexes " +
                           std::to_string(indexCount) + ", faces " + std::to_string(faceCount) + ")",
                       countsAt);
  // The stride has to be known before the size of the vertex block can be worked out.
  SetFormat(format);
  // The total is computed in 64 bits and compared with what is left before anything is allocated,
  // so a corrupt count cannot trigger a huge allocation. 100 vertices of stride 8, 600 indexes and
  // 1 face group need 3200 + 2400 + 16 = 5616 bytes.
  const uint64_t needed = uint64_t(vertexCount) * uint64_t(stride_) * 4 + uint64_t(indexCount) * 4 +
                          uint64_t(faceCount) * sizeof(TgrFaceGroup);
  if (needed > stream.Remaining())
    throw EStreamError("Stream read error", stream.Position());
  // The arrays grow without being cleared: the checked reads below fill them whole.
  vertexCount_ = vertexCount;
  Vertices.resize(size_t(vertexCount) * size_t(stride_));
  indexCount_ = indexCount;
  Indexes.resize(size_t(indexCount));
  indexesKnown_ = false;
  SetFaceCount(faceCount);
  stream.ReadArray(Vertices.data(), Vertices.size());
  if (indexCount > 0) stream.ReadArray(Indexes.data(), Indexes.size());
  if (faceCount > 0) stream.ReadArray(Faces.data(), Faces.size());
  ChoosePaintPath();
  return true;
}

bool TgrPrimitive::Write(TStreamWriter& /*stream*/, bool /*withHeader*/) { return false; }
