// assimp_reader.h: parses a model file with assimp and copies what the importer uses
// into a TImportedModel.
//
//   TImportedModel model;
//   std::string error;
//   if (!ReadModelWithAssimp("engine.glb", model, error)) ...   // error: assimp's reason
//
// Runs assimp in this process: a damaged file can crash or hang it, so dwtool calls
// this only inside ReadModelIsolated (import_sandbox.h). Faces are triangulated,
// missing normals generated, points and lines dropped, and the scene validated (an
// index out of range is refused). The first animation's node channels are kept.
// Nodes are listed parents first; a node that contains itself is refused. The model's
// Up is the file's UpAxis metadata when it has one, else +z for the formats assimp
// leaves z-up (Blender, 3MF, AMF, trueSpace, CSM, SMD, HMP; told by the file's
// extension or `formatHint`), else assimp's +y.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/import/imported_model.h"

bool ReadModelWithAssimp(const std::string& fileName, TImportedModel& model, std::string& error,
                         const TImportLimits& limits = {});
// As above, from bytes in memory; `formatHint` is a file extension ("glb", "obj").
bool ReadModelWithAssimpFromMemory(const uint8_t* data, size_t size, const std::string& formatHint,
                                   TImportedModel& model, std::string& error, const TImportLimits& limits = {});
// The post-processing steps ReadModelWithAssimp asks assimp for, so a test can count
// what assimp itself makes of a file with the same steps.
unsigned AssimpImportSteps();
