// Writes the loader fuzzer's seed corpus into the folder given: small scene files
// made with the .y3d writer, one feature each, so the fuzzer starts from every chunk
// kind, nesting, materials with maps, transforms, hierarchy, skins and morph targets,
// clips, and unknown chunks.
#include <cstdio>
#include <string>

#include "formats/y3d_writer.h"
#include "scene/primitive.h"

namespace {

TY3dMesh Mesh(int32_t id, const std::string& name, int32_t parent, uint32_t format, int material) {
  TY3dMesh m;
  m.Head = {id, parent, 0, name};
  m.Format = format;
  int32_t stride = Y3dVertexStride(format);
  for (int i = 0; i < 4 * stride; ++i) m.Vertices.push_back(float(i % 7) * 0.5f);
  m.Indexes = {0, 1, 2, 2, 3, 0};
  m.Faces = {{4, material, 0, 3}, {4, material, 3, 3}};
  return m;
}

TY3dTexture Image(int components) {
  TY3dTexture t;
  t.Head.Name = components == 4 ? "rgba" : "rgb";
  t.Width = 2;
  t.Height = 2;
  t.Components = components;
  t.Pixels.assign(size_t(4 * components), 200);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: y3d_fuzz_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  auto save = [&](const char* name, TY3dWriter& w) { w.SaveToFile(dir + "/" + name + ".y3d"); };

  TY3dWriter mesh;
  mesh.Add(Mesh(1, "A", 0, vfPosition3 | vfNormal | vfTexCoord2, -1));
  save("mesh", mesh);

  TY3dWriter materials;
  materials.Add(Image(4)).Add(Image(3));
  TY3dMaterial glass;
  glass.Map = TY3dMap{1, 0, {0, 0}, {1, 1}};
  TY3dMaterial brass;
  brass.Map = TY3dMap{1, 1, {0, 0}, {1, 1}};
  materials.Add(glass).Add(brass);
  materials.Add(Mesh(1, "Lit", 0, vfPosition3 | vfNormal | vfColor4 | vfTexCoord2, 1));
  save("materials", materials);

  TY3dWriter hierarchy;
  hierarchy.Add(Mesh(1, "Body", 0, vfPosition3, -1)).Add(Mesh(2, "Arm", 1, vfPosition3, -1));
  hierarchy.Add(Mesh(3, "Hand", 2, vfPosition4 | vfColor3, -1));
  hierarchy.Add(TY3dTransform{2, {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}});
  TY3dAnimTransform spin;
  spin.Target = 3;
  spin.Keys = {{{0, 0, 0}, {0, 0, 0, 1}}, {{1, 0, 0}, {0, 0, 1, 0}}};
  hierarchy.Add(spin);
  TY3dAnimTransform slide;
  slide.Target = 1;
  slide.Kind = 2;
  slide.FloatsPerKey = 5;
  slide.Keys = {{{0, 0, 0}, {}}, {{0, 1, 0}, {}}};
  hierarchy.Add(slide);
  save("hierarchy", hierarchy);

  // The same hierarchy with two clips: its own animation named, and another.
  TY3dWriter clips;
  clips.Add(Mesh(1, "Body", 0, vfPosition3, -1)).Add(Mesh(3, "Hand", 1, vfPosition3, -1));
  clips.Add(spin).Add(slide);
  TY3dClip own;
  own.Name = "spin";
  own.FileOwn = true;
  TY3dClip other;
  other.Name = "wave";
  other.Tracks = {slide, spin};
  std::swap(other.Tracks[0].Target, other.Tracks[1].Target);
  clips.Add(own).Add(other);
  save("clips", clips);

  TY3dWriter scene;
  scene.Add(TY3dCamera{{9, 0, 0, "Camera"}, 45, 1000, 1});
  TY3dLight spot;
  spot.Spot = true;
  spot.Attenuated = true;
  spot.AttenuationDistance = 10;
  spot.ConeAngle = 60;
  scene.Add(spot).Add(TY3dLight{});
  scene.AddRaw(0x554E4B4E, {1, 2, 3, 4, 5, 6, 7, 8});
  scene.AddBareHeader(MESH);
  scene.Add(TY3dMap{});
  save("scene", scene);

  // A mesh bent by two joints (empty meshes under transforms, one animated) and
  // changed by two morph targets, one with normal offsets.
  TY3dWriter character;
  character.Add(Mesh(1, "Body", 0, vfPosition3 | vfNormal, -1));
  character.Add(Mesh(2, "Hip", 1, vfPosition3, -1)).Add(Mesh(3, "Knee", 2, vfPosition3, -1));
  character.Add(TY3dTransform{3, {1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}});
  TY3dAnimTransform bend;
  bend.Target = 3;
  bend.Keys = {{{1, 0, 0}, {0, 0, 0, 1}}, {{1, 0, 0}, {0, 0, 0.7f, 0.7f}}};
  character.Add(bend);
  TY3dSkin skin;
  skin.Target = 1;
  skin.Joints = {2, 3};
  TMat4 unbind = TMatrix::Identity();
  unbind[12] = -1;
  skin.InverseBind = {TMatrix::Identity(), unbind};
  for (int v = 0; v < 4; ++v) {
    TgrInfluence influence;
    influence.Joint[0] = 0;
    influence.Joint[1] = 1;
    influence.Weight[0] = float(v) / 3;
    influence.Weight[1] = 1 - float(v) / 3;
    skin.Influences.push_back(influence);
  }
  character.Add(skin);
  TY3dMorph morph;
  morph.Target = 1;
  morph.FrameStep = 50;
  morph.Targets.push_back({"smile", {0, 1, 0.5f}, std::vector<float>(12, 0.25f), std::vector<float>(12, 0.1f)});
  morph.Targets.push_back({"frown", {1, 0, 0}, std::vector<float>(12, -0.5f), {}});
  character.Add(morph);
  save("character", character);

  TY3dWriter nested;
  size_t outer = nested.Open(MESH);
  WriteMeshPayload(nested.Raw(), Mesh(1, "Outer", 0, vfPosition3, -1));
  nested.Add(Mesh(2, "Inner", 0, vfPosition2, -1));
  nested.Close(outer);
  save("nested", nested);
  return 0;
}
