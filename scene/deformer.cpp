#include "scene/deformer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "scene/anim_prs.h"
#include "scene/primitive.h"
#include "scene/transform.h"

DW_GR_DEFINE_NODE_CLASS(TgrDeformer, TgrTree);

namespace {

// ---- matrices in OpenGL element order (m[4c + r]) ----------------------------------------

// Cofactors of the 3 x 3 part, C[3r + c], and its determinant.
double Cofactors(const TMat4& k, double c[9]) {
  auto a = [&](int r, int col) { return double(k[4 * col + r]); };
  c[0] = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
  c[1] = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
  c[2] = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
  c[3] = a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2);
  c[4] = a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0);
  c[5] = a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1);
  c[6] = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
  c[7] = a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2);
  c[8] = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
  return a(0, 0) * c[0] + a(0, 1) * c[1] + a(0, 2) * c[2];
}

// The inverse of an affine matrix (its last row taken as 0, 0, 0, 1); the identity
// when its 3 x 3 part is singular.
TMat4 AffineInverse(const TMat4& m) {
  double c[9];
  const double det = Cofactors(m, c);
  if (!(std::fabs(det) > 1e-30) || !std::isfinite(det)) return TMatrix::Identity();
  TMat4 r = TMatrix::Identity();
  // inverse = transpose(cofactors) / det: element (row, col) = C[col][row] / det.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r[4 * col + row] = float(c[3 * col + row] / det);
  for (int row = 0; row < 3; ++row)
    r[12 + row] = -(r[row] * m[12] + r[4 + row] * m[13] + r[8 + row] * m[14]);
  return r;
}

// ---- the pose walk ---------------------------------------------------------------------

struct TPlacements {
  std::unordered_map<const TgrTree*, TMat4> Meshes;  // each mesh's placement in the tree
  std::vector<TgrDeformer*> Deformers;               // in tree order, each once
  std::unordered_set<const TgrTree*> Seen;
};

void Place(TgrTree& node, const TMat4& above, TPlacements& out) {
  TMat4 here = above;
  if (node.IsA(TgrClassOf<TgrAnimPRS>()))
    here = TMatrix::Multiply(above, static_cast<TgrAnimPRS&>(node).CurrentMatrix());
  else if (node.IsA(TgrClassOf<TgrPRS>()))
    here = TMatrix::Multiply(above, static_cast<TgrPRS&>(node).Transform);
  if (node.IsA(TgrClassOf<TgrPrimitive>())) out.Meshes.emplace(&node, here);
  if (node.IsA(TgrClassOf<TgrDeformer>()) && out.Seen.insert(&node).second)
    out.Deformers.push_back(static_cast<TgrDeformer*>(&node));
  for (const TgrNodePtr& child : node.Children()) Place(*child, here, out);
}

// K_i of every joint of the deformer's skin (see deformer.h).
std::vector<TgrJointPose> JointPoses(const TgrDeformer& deformer, const TPlacements& placements) {
  std::vector<TgrJointPose> poses;
  if (!deformer.Skin) return poses;
  const TgrSkin& skin = *deformer.Skin;
  std::shared_ptr<TgrPrimitive> mesh = deformer.Mesh();
  auto meshAt = placements.Meshes.find(mesh.get());
  const TMat4 toMesh = meshAt == placements.Meshes.end() ? TMatrix::Identity() : AffineInverse(meshAt->second);
  poses.reserve(skin.JointIDs.size());
  for (size_t j = 0; j < skin.JointIDs.size(); ++j) {
    std::shared_ptr<TgrTree> joint = j < deformer.Joints.size() ? deformer.Joints[j].lock() : nullptr;
    auto at = joint ? placements.Meshes.find(joint.get()) : placements.Meshes.end();
    if (at == placements.Meshes.end()) {
      poses.push_back(TgrJointPose::From(TMatrix::Identity()));
      continue;
    }
    poses.push_back(TgrJointPose::From(TMatrix::Multiply(TMatrix::Multiply(toMesh, at->second), skin.InverseBind[j])));
  }
  return poses;
}

void Deform(TgrTree& object, const double* hundredths) {
  TPlacements placements;
  Place(object, TMatrix::Identity(), placements);
  for (TgrDeformer* deformer : placements.Deformers) {
    if (hundredths && deformer->Morph) deformer->Morph->PoseWeights(*hundredths);
    deformer->Deform(JointPoses(*deformer, placements));
  }
}

void Normalise(float n[3]) {
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0) {
    const float inverse = 1 / length;
    n[0] *= inverse;
    n[1] *= inverse;
    n[2] *= inverse;
  }
}

}  // namespace

// ---- TgrJointPose ----------------------------------------------------------------------

TgrJointPose TgrJointPose::From(const TMat4& k) {
  TgrJointPose pose;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) pose.M[4 * row + col] = k[4 * col + row];
    pose.M[4 * row + 3] = k[12 + row];
  }
  double c[9];
  const double det = Cofactors(k, c);
  const bool invertible = std::fabs(det) > 1e-30 && std::isfinite(det);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      pose.N[3 * row + col] = invertible ? float(c[3 * row + col] / det) : k[4 * col + row];
  return pose;
}

// ---- TgrDeformer -----------------------------------------------------------------------

void TgrDeformer::Bind(const std::shared_ptr<TgrPrimitive>& mesh) {
  mesh_ = mesh;
  posed_ = false;
  vertexCount_ = mesh->VertexCount();
  const int32_t stride = mesh->Stride();
  const bool normals = (mesh->Format() & vfNormal) != 0;
  restPositions_.assign(size_t(vertexCount_) * 3, 0.0f);
  restNormals_.assign(normals ? size_t(vertexCount_) * 3 : 0, 0.0f);
  if (mesh->Vertices.size() < size_t(vertexCount_) * size_t(stride)) return;
  for (int32_t v = 0; v < vertexCount_; ++v) {
    const float* vertex = &mesh->Vertices[size_t(v) * size_t(stride)];
    for (int k = 0; k < 3; ++k) restPositions_[3 * size_t(v) + k] = vertex[k];
    if (normals)
      for (int k = 0; k < 3; ++k) restNormals_[3 * size_t(v) + k] = vertex[mesh->NormalOffset() + k];
  }
}

void TgrDeformer::MorphRest(std::vector<float>& positions, std::vector<float>& normals) const {
  positions = restPositions_;
  normals = restNormals_;
  if (!Morph) return;
  for (const TgrMorphTarget& target : Morph->Targets) {
    const float w = target.Weight;
    if (w == 0) continue;
    const size_t n = std::min(positions.size(), target.PositionOffsets.size());
    for (size_t i = 0; i < n; ++i) positions[i] += w * target.PositionOffsets[i];
    const size_t m = std::min(normals.size(), target.NormalOffsets.size());
    for (size_t i = 0; i < m; ++i) normals[i] += w * target.NormalOffsets[i];
  }
}

void TgrDeformer::WriteSkinned(const std::vector<TgrJointPose>& joints, const float* positions,
                               const float* normals, TgrPrimitive& mesh) const {
  const size_t stride = size_t(mesh.Stride());
  const size_t normalOffset = size_t(mesh.NormalOffset());
  const TgrInfluence* influences = Skin->Influences.data();
  float* out = mesh.Vertices.data();
  for (int32_t v = 0; v < vertexCount_; ++v, out += stride) {
    // The vertex's matrices, blended by its weights.
    float m[12] = {}, n[9] = {};
    const TgrInfluence& influence = influences[v];
    for (int k = 0; k < kSkinInfluences; ++k) {
      const float w = influence.Weight[k];
      if (w == 0) continue;
      const TgrJointPose& joint = joints[influence.Joint[k]];
      for (int i = 0; i < 12; ++i) m[i] += w * joint.M[i];
      for (int i = 0; i < 9; ++i) n[i] += w * joint.N[i];
    }
    const float* p = positions + 3 * size_t(v);
    out[0] = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
    out[1] = m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7];
    out[2] = m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11];
    if (!normals) continue;
    const float* q = normals + 3 * size_t(v);
    float turned[3] = {n[0] * q[0] + n[1] * q[1] + n[2] * q[2], n[3] * q[0] + n[4] * q[1] + n[5] * q[2],
                       n[6] * q[0] + n[7] * q[1] + n[8] * q[2]};
    Normalise(turned);
    for (int k = 0; k < 3; ++k) out[normalOffset + k] = turned[k];
  }
}

void TgrDeformer::WriteUnskinned(const float* positions, const float* normals, TgrPrimitive& mesh) const {
  const size_t stride = size_t(mesh.Stride());
  const size_t normalOffset = size_t(mesh.NormalOffset());
  float* out = mesh.Vertices.data();
  for (int32_t v = 0; v < vertexCount_; ++v, out += stride) {
    for (int k = 0; k < 3; ++k) out[k] = positions[3 * size_t(v) + k];
    if (!normals) continue;
    float n[3] = {normals[3 * size_t(v)], normals[3 * size_t(v) + 1], normals[3 * size_t(v) + 2]};
    Normalise(n);
    for (int k = 0; k < 3; ++k) out[normalOffset + k] = n[k];
  }
}

bool TgrDeformer::Deform(const std::vector<TgrJointPose>& joints) {
  std::shared_ptr<TgrPrimitive> mesh = mesh_.lock();
  if (!mesh || mesh->VertexCount() != vertexCount_ ||
      mesh->Vertices.size() < size_t(vertexCount_) * size_t(mesh->Stride()))
    return false;
  const bool skinned = Skin && Skin->Influences.size() == size_t(vertexCount_) && joints.size() == Skin->JointIDs.size();
  if (Skin && !skinned) return false;

  std::vector<float> weights;
  if (Morph)
    for (const TgrMorphTarget& target : Morph->Targets) weights.push_back(target.Weight);
  if (posed_ && joints == lastJoints_ && weights == lastWeights_) return false;

  const bool morphed = std::any_of(weights.begin(), weights.end(), [](float w) { return w != 0; });
  const float* positions = restPositions_.data();
  const float* normals = restNormals_.empty() ? nullptr : restNormals_.data();
  if (morphed) {
    MorphRest(scratchPositions_, scratchNormals_);
    positions = scratchPositions_.data();
    normals = scratchNormals_.empty() ? nullptr : scratchNormals_.data();
  }
  if (skinned) WriteSkinned(joints, positions, normals, *mesh);
  else WriteUnskinned(positions, normals, *mesh);

  lastJoints_ = joints;
  lastWeights_ = std::move(weights);
  posed_ = true;
  return true;
}

// ---- posing ----------------------------------------------------------------------------

void DeformMeshes(TgrTree& object) { Deform(object, nullptr); }

void PoseModel(TgrTree& object, double hundredths) {
  PoseAnimatedTransforms(object, hundredths);
  Deform(object, &hundredths);
}

namespace {

// Keys are in ascending time (math/anim.h): the last one ends the track.
double LastKeyTime(const TAnim* track) {
  const TAnimKey* last = track ? track->Keys[track->Keys.Count() - 1] : nullptr;
  return last ? double(last->Time) : 0.0;
}

}  // namespace

double ModelClipLength(const TgrTree& object) {
  double length = 0;
  if (object.IsA(TgrClassOf<TgrAnimPRS>())) {
    const auto& anim = static_cast<const TgrAnimPRS&>(object);
    length = std::max({length, LastKeyTime(anim.PositionTrack.get()), LastKeyTime(anim.RotationTrack.get())});
  }
  if (object.IsA(TgrClassOf<TgrDeformer>())) {
    const auto& deformer = static_cast<const TgrDeformer&>(object);
    if (deformer.Morph)
      for (const TgrMorphTarget& target : deformer.Morph->Targets)
        length = std::max(length, LastKeyTime(target.WeightTrack.get()));
  }
  for (const TgrNodePtr& child : object.Children()) length = std::max(length, ModelClipLength(*child));
  return length;
}
