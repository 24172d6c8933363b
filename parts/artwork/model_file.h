// model_file.h: one generated scene file, described, then written as .y3d bytes.
//
// A TModelFile is a single named object (one mesh whose face groups select the
// file's materials), its materials in slot order, and optionally a camera and a
// directional light. EncodeModelFile lays it out with the scene-file writer:
//   MTRL chunks (slot order) - MESH - IPRS placing the mesh - CAMR - LGHT
// The mesh's vertices hold a position and a normal; its triangles are grouped by
// material, one face group per material used. Same description, same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parts/artwork/model_mesh.h"

namespace art {

struct TModelMaterial {
  std::string Name;
  float Ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  float Diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  float Specular[4] = {1, 1, 1, 1};
  float Emission[4] = {0, 0, 0, 1};
  float Shininess = 0.3f;      // the file's value; a loaded material shines with 100 times it
  float SpecularLevel = 1.0f;  // scales the specular colour
  bool TwoSided = false;
};

struct TModelFile {
  std::string ObjectName;
  TModelMesh Mesh;
  std::vector<TModelMaterial> Materials;  // slot i serves the triangles of material i
  bool WithCamera = false;  // a 60-degree camera, near 1, far 1000
  bool WithLight = false;   // a white directional light
};

// The whole .y3d file. Throws std::runtime_error when the mesh uses a material slot
// the file does not list.
std::vector<uint8_t> EncodeModelFile(const TModelFile& file);

}  // namespace art
