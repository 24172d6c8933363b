// scene_rig.h: what a scene file stores beside its object's meshes, for a model part: its
// cameras and lights, each placed by the node it hangs from, and the bounds of the
// object's meshes. `dwtool import` writes a camera or a light with the node of the same
// name as its parent, so it moves with that node's animation once the object is posed.
//
//   TSceneRig rig = TakeSceneRig(loader, *object);   // after BuildObject, loader alive
//   PoseModel(*object, hundredths);                  // poses the rig's nodes too
//   TMat4 eye = rig.Cameras[0].Placement();           // in the object's space
//
// The rig keeps its nodes alive, not the loader. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "math/geometry.h"
#include "scene/tree.h"

class TgrLight;
class TgrLoader;
class TgrMaterial;
class TgrPrimitive;

// The transforms that place one node of the object, outermost first.
struct TNodePlacement {
  std::vector<TgrNodePtr> Chain;  // TgrPRS or TgrAnimPRS nodes
  // Their product as they are posed now: the node's space in the object's.
  TMat4 Matrix() const;
};

struct TStoredCamera {
  std::string Name;
  double FovY = 45, Near = 1, Far = 1000;  // degrees, units of the file
  TNodePlacement Placement;                // the camera looks along its -z, +y up
};

struct TStoredLight {
  std::shared_ptr<TgrLight> Light;  // its LightIndex as the file gave it
  TNodePlacement Placement;
};

struct TSceneRig {
  std::vector<TStoredCamera> Cameras;  // file order
  std::vector<TStoredLight> Lights;    // file order

  // The camera named `name`, or by number from 1 ("2"); null when there is none.
  const TStoredCamera* FindCamera(const std::string& name) const;
  // "Camera", "Camera.001" or "none": for messages.
  std::string CameraNames() const;
};

TSceneRig TakeSceneRig(const TgrLoader& loader);

// The materials the meshes of `object` paint with, each once.
std::vector<std::shared_ptr<TgrMaterial>> ObjectMaterials(const TgrTree& object);

// The bounding box of the vertices of `object` as it is posed now, transforms applied,
// in its own space; none when it has no finite vertex.
struct TBounds {
  double Low[3], High[3];
  double LargestSide() const;
  double Middle(int axis) const { return (Low[axis] + High[axis]) / 2; }
};
std::optional<TBounds> ObjectBounds(const TgrTree& object);

// Walks `object` with its transforms applied, animated ones as they are posed now: each
// mesh is handed to `visit` once with no vertex (null), then each of its finite
// vertices placed in the object's space.
using TPlacedVertexVisit = std::function<void(const TgrPrimitive& mesh, const double world[3])>;
void ForEachPlacedVertex(const TgrTree& object, const TPlacedVertexVisit& visit);
