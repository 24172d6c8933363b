// deformer.h: moves the vertices of skinned and morphed meshes into the pose of the
// moment, on the CPU, in the vertex array the mesh already paints from.
//
//   std::shared_ptr<TgrTree> object = loader.BuildObject("Hero");
//   PoseModel(*object, hundredths);   // once a frame, before object->Action()
//
// The loader hangs one TgrDeformer under every mesh that a skin or a morph (skin.h)
// targets. The deformer keeps the mesh's vertices as the file gives them (the rest
// pose) and, when posed, writes over the mesh's positions and normals: rest position
// plus the weighted morph offsets, then blended over the joints,
//   p' = sum of w_i * K_i * p,  K_i = inverse(mesh placement) * joint placement * inverse bind,
// where placements are the products of the transforms above each node in the tree
// being posed; normals go through the inverse transpose of each K_i and are normalised
// again. A joint that is not in that tree stays in its bind pose (K_i = identity).
// Nothing is written when neither the joints' K_i nor the morph weights changed since
// the last pose, so a model at rest costs a walk of its tree.
//
// Painting is untouched: the deformer paints nothing. Rendering thread (or any one
// thread, as long as nothing paints the mesh meanwhile); no GL calls.
#pragma once

#include <memory>
#include <vector>

#include "math/geometry.h"
#include "scene/skin.h"
#include "scene/tree.h"

class TgrPrimitive;

// One joint's effect on a vertex for a frame: position p' = M p (3 rows of 4) and
// normal n' = N n (3 rows of 3, before normalising).
struct TgrJointPose {
  float M[12];
  float N[9];

  // From a matrix in OpenGL element order; N is the inverse transpose of its 3 x 3
  // part (the part itself when that is singular).
  static TgrJointPose From(const TMat4& k);
  bool operator==(const TgrJointPose&) const = default;
};

class TgrDeformer : public TgrTree {
  DW_GR_NODE_CLASS()

  std::shared_ptr<TgrSkin> Skin;    // null: morph only
  std::shared_ptr<TgrMorph> Morph;  // null: skin only
  // The meshes Skin->JointIDs name, in joint order; an empty entry stays in bind pose.
  std::vector<std::weak_ptr<TgrTree>> Joints;

  // Takes `mesh`'s positions and normals as they are now as its rest pose. The mesh
  // needs 3- or 4-component positions (only x, y, z move); the skin's influences and
  // every morph target must have one entry per vertex (the loader checks this).
  void Bind(const std::shared_ptr<TgrPrimitive>& mesh);
  std::shared_ptr<TgrPrimitive> Mesh() const { return mesh_.lock(); }

  // Deforms the mesh for these joint poses (one per joint of Skin, ignored without a
  // skin) and the morph targets' current Weight. Returns false, writing nothing, when
  // they equal the last ones or the mesh no longer has its rest pose's vertex count.
  bool Deform(const std::vector<TgrJointPose>& joints);

 private:
  void MorphRest(std::vector<float>& positions, std::vector<float>& normals) const;
  void WriteSkinned(const std::vector<TgrJointPose>& joints, const float* positions, const float* normals,
                    TgrPrimitive& mesh) const;
  void WriteUnskinned(const float* positions, const float* normals, TgrPrimitive& mesh) const;

  std::weak_ptr<TgrPrimitive> mesh_;
  int32_t vertexCount_ = 0;
  std::vector<float> restPositions_;  // 3 a vertex
  std::vector<float> restNormals_;    // 3 a vertex, empty when the mesh has no normals
  bool posed_ = false;                // last pose below is valid
  std::vector<TgrJointPose> lastJoints_;
  std::vector<float> lastWeights_;
  std::vector<float> scratchPositions_, scratchNormals_;
};

// Deforms every deformed mesh in the tree under `object` from the transforms' current
// matrices and the morph targets' current weights.
void DeformMeshes(TgrTree& object);
// Poses the tree at `hundredths`: the animated transforms (PoseAnimatedTransforms),
// every morph target's weight, then DeformMeshes.
void PoseModel(TgrTree& object, double hundredths);
// The time of the latest key of any animated transform or morph weight in the tree
// under `object`, in hundredths: the clip PoseModel plays, which holds its last pose
// after it. 0 for a tree that does not move.
double ModelClipLength(const TgrTree& object);
