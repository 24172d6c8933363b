#include "parts/artwork/model_file.h"

#include <stdexcept>

#include "formats/y3d_writer.h"

namespace art {
namespace {

// Node IDs: the mesh is 1 and hangs under nothing (-1: no node has that ID, so no
// other mesh is ever attached below it by accident).
constexpr int32_t kMeshId = 1, kCameraId = 2, kLightId = 3, kFirstMaterialId = 10;
constexpr int32_t kNoParent = -1;
constexpr uint32_t kPositionAndNormal = 0x2 | 0x8;
constexpr int32_t kTriangles = 4;  // GL_TRIANGLES

TColor4f Colour(const float c[4]) { return {c[0], c[1], c[2], c[3]}; }

TY3dMaterial MaterialChunk(const TModelMaterial& m, int32_t id) {
  TY3dMaterial chunk;
  chunk.Head = {id, kNoParent, 0, m.Name};
  chunk.Shading = 1;
  chunk.TwoSided = m.TwoSided ? 1 : 0;
  chunk.Ambient = Colour(m.Ambient);
  chunk.Diffuse = Colour(m.Diffuse);
  chunk.Specular = Colour(m.Specular);
  chunk.Emission = Colour(m.Emission);
  chunk.Shininess = m.Shininess;
  chunk.SpecularLevel = m.SpecularLevel;
  return chunk;
}

// Vertex records and one face group per material, the triangles of each material in
// the order they were made.
TY3dMesh MeshChunk(const TModelFile& file) {
  TY3dMesh chunk;
  chunk.Head = {kMeshId, kNoParent, 0, file.ObjectName};
  chunk.Format = kPositionAndNormal;
  for (const TModelVertex& v : file.Mesh.Vertices())
    chunk.Vertices.insert(chunk.Vertices.end(), {v.Position[0], v.Position[1], v.Position[2],
                                                 v.Normal[0], v.Normal[1], v.Normal[2]});
  int materials = file.Mesh.MaterialCount();
  if (materials > int(file.Materials.size()))
    throw std::runtime_error("object \"" + file.ObjectName + "\" uses material slot " +
                             std::to_string(materials - 1) + " of " +
                             std::to_string(file.Materials.size()));
  for (int m = 0; m < materials; ++m) {
    TY3dFaceGroup group{kTriangles, m, int32_t(chunk.Indexes.size()), 0};
    for (const TModelTriangle& t : file.Mesh.Triangles())
      if (t.Material == m) chunk.Indexes.insert(chunk.Indexes.end(), {t.A, t.B, t.C});
    group.IndexCount = int32_t(chunk.Indexes.size()) - group.FirstIndex;
    if (group.IndexCount > 0) chunk.Faces.push_back(group);
  }
  return chunk;
}

TY3dCamera CameraChunk() {
  TY3dCamera camera;
  camera.Head = {kCameraId, kNoParent, 0, "Camera01"};
  camera.FieldOfView = 60.0f * 9 / 7;  // the loader keeps 7/9 of it: 60 degrees
  camera.Far = 1000;
  camera.Near = 1;
  return camera;
}

TY3dLight LightChunk() {
  TY3dLight light;
  light.Head = {kLightId, kNoParent, 0, "Light01"};
  light.Directional = true;
  light.Color = {1, 1, 1};
  light.Multiplier = 1;
  light.Diffuse = true;
  light.Specular = true;
  return light;
}

}  // namespace

std::vector<uint8_t> EncodeModelFile(const TModelFile& file) {
  TY3dWriter writer;
  for (size_t i = 0; i < file.Materials.size(); ++i)
    writer.Add(MaterialChunk(file.Materials[i], kFirstMaterialId + int32_t(i)));
  writer.Add(MeshChunk(file));
  TY3dTransform placement;  // identity: the model sits where it was built
  placement.Target = kMeshId;
  writer.Add(placement);
  if (file.WithCamera) writer.Add(CameraChunk());
  if (file.WithLight) writer.Add(LightChunk());
  return writer.Bytes();
}

}  // namespace art
