#include "parts/scene_rig.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "formats/loader.h"
#include "scene/anim_prs.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/primitive.h"
#include "scene/viewport.h"

namespace {

// The transform node that places the mesh `id`, as AttachObject chooses it.
TgrNodePtr TransformOf(const TgrLoader& loader, int32_t id) {
  if (loader.AnimTransforms)
    for (const TgrNodePtr& node : loader.AnimTransforms->Children())
      if (static_cast<const TgrAnimPRS&>(*node).TargetID == id) return node;
  if (loader.Transforms)
    for (const TgrNodePtr& node : loader.Transforms->Children())
      if (static_cast<const TgrPRS&>(*node).TargetID == id) return node;
  return nullptr;
}

const TgrTree* MeshOf(const TgrLoader& loader, int32_t id) {
  for (const TgrNodePtr& node : loader.Meshes->Children())
    if (node->IsA(TgrClassOf<TgrPrimitive>()) && node->ID == id) return node.get();
  return nullptr;
}

// The chain of transforms from the outermost mesh down to the mesh `id` (none for 0).
TNodePlacement PlacementOf(const TgrLoader& loader, int32_t id) {
  TNodePlacement placement;
  for (int depth = 0; id != 0 && depth <= kMaxMeshNesting; ++depth) {
    const TgrTree* mesh = MeshOf(loader, id);
    if (!mesh) break;
    if (TgrNodePtr transform = TransformOf(loader, id)) placement.Chain.push_back(transform);
    id = mesh->ParentID;
  }
  std::reverse(placement.Chain.begin(), placement.Chain.end());
  return placement;
}

void ForEachVertex(const TgrTree& node, const TMat4& matrix, const TPlacedVertexVisit& visit) {
  TMat4 here = matrix;
  if (node.IsA(TgrClassOf<TgrAnimPRS>()))
    here = TMatrix::Multiply(matrix, static_cast<const TgrAnimPRS&>(node).CurrentMatrix());
  else if (node.IsA(TgrClassOf<TgrPRS>()))
    here = TMatrix::Multiply(matrix, static_cast<const TgrPRS&>(node).Transform);
  if (node.IsA(TgrClassOf<TgrPrimitive>())) {
    auto& mesh = const_cast<TgrPrimitive&>(static_cast<const TgrPrimitive&>(node));
    visit(mesh, nullptr);
    if (mesh.Format() & (vfPosition3 | vfPosition4))
      for (int32_t i = 0; i < mesh.VertexCount(); ++i) {
        const float* p = mesh.VertexPtr(i);
        double world[3];
        for (int k = 0; k < 3; ++k) world[k] = here[k] * p[0] + here[4 + k] * p[1] + here[8 + k] * p[2] + here[12 + k];
        if (std::isfinite(world[0]) && std::isfinite(world[1]) && std::isfinite(world[2])) visit(mesh, world);
      }
  }
  for (const TgrNodePtr& child : node.Children()) ForEachVertex(*child, here, visit);
}

}  // namespace

void ForEachPlacedVertex(const TgrTree& object, const TPlacedVertexVisit& visit) {
  ForEachVertex(object, TMatrix::Identity(), visit);
}

TMat4 TNodePlacement::Matrix() const {
  TMat4 m = TMatrix::Identity();
  for (const TgrNodePtr& node : Chain)
    m = TMatrix::Multiply(m, node->IsA(TgrClassOf<TgrAnimPRS>()) ? static_cast<const TgrAnimPRS&>(*node).CurrentMatrix()
                                                                 : static_cast<const TgrPRS&>(*node).Transform);
  return m;
}

const TStoredCamera* TSceneRig::FindCamera(const std::string& name) const {
  for (const TStoredCamera& camera : Cameras)
    if (camera.Name == name) return &camera;
  char* end = nullptr;
  const long number = std::strtol(name.c_str(), &end, 10);
  if (!name.empty() && *end == 0 && number >= 1 && size_t(number) <= Cameras.size()) return &Cameras[size_t(number - 1)];
  return nullptr;
}

std::string TSceneRig::CameraNames() const {
  std::string names;
  for (const TStoredCamera& camera : Cameras) names += (names.empty() ? "\"" : ", \"") + camera.Name + "\"";
  return names.empty() ? "none" : names;
}

TSceneRig TakeSceneRig(const TgrLoader& loader) {
  TSceneRig rig;
  if (!loader.Meshes) return rig;
  for (const TgrNodePtr& node : loader.Meshes->Children()) {
    if (!node->IsA(TgrClassOf<TgrViewPort>())) continue;
    const auto& view = static_cast<const TgrViewPort&>(*node);
    rig.Cameras.push_back({view.Name, view.FovY, view.ZNear, view.ZFar, PlacementOf(loader, view.ParentID)});
  }
  if (loader.Lights)
    for (const TgrNodePtr& node : loader.Lights->Children()) {
      auto light = std::static_pointer_cast<TgrLight>(node);
      // A directional light of a file shines along its node's -z: GL wants the way to it.
      if (light->Position.w == 0 && light->Position.x == 0 && light->Position.y == 0 && light->Position.z == 0)
        light->Position.z = 1;
      rig.Lights.push_back({light, PlacementOf(loader, node->ParentID)});
    }
  return rig;
}

std::vector<std::shared_ptr<TgrMaterial>> ObjectMaterials(const TgrTree& object) {
  std::vector<std::shared_ptr<TgrMaterial>> materials;
  std::unordered_set<const TgrTree*> seen;
  std::function<void(const TgrTree&)> collect = [&](const TgrTree& node) {
    for (const TgrNodePtr& child : node.Children()) {
      if (child->IsA(TgrClassOf<TgrMaterial>()) && seen.insert(child.get()).second)
        materials.push_back(std::static_pointer_cast<TgrMaterial>(child));
      collect(*child);
    }
  };
  std::function<void(const TgrTree&)> walk = [&](const TgrTree& node) {
    if (node.IsA(TgrClassOf<TgrPrimitive>())) {
      const auto& mesh = static_cast<const TgrPrimitive&>(node);
      if (mesh.Materials && seen.insert(mesh.Materials.get()).second) collect(*mesh.Materials);
    }
    for (const TgrNodePtr& child : node.Children()) walk(*child);
  };
  walk(object);
  return materials;
}

double TBounds::LargestSide() const {
  return std::max({High[0] - Low[0], High[1] - Low[1], High[2] - Low[2]});
}

std::optional<TBounds> ObjectBounds(const TgrTree& object) {
  TBounds b{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
  ForEachPlacedVertex(object, [&](const TgrPrimitive&, const double world[3]) {
    if (!world) return;
    for (int k = 0; k < 3; ++k) {
      b.Low[k] = std::min(b.Low[k], world[k]);
      b.High[k] = std::max(b.High[k], world[k]);
    }
  });
  if (!(b.Low[0] <= b.High[0])) return std::nullopt;
  return b;
}
