// model_part.h: TModelPart, the "model" kind of demo files: one object of a scene file
// (what `dwtool import` writes), placed, turned and scaled by keys, its own animation
// (transforms, skinned meshes, morph targets) played at the part's local time, once
// (its last pose held after the clip's end) or, with `loop`, over and over. A file with
// several animations plays its first, or with `clip` the one named (or numbered from 1).
//
//   [[part]]  kind = "model"  file = "ship.y3d"  position = [0, 0, 0]  rotation = [0, 30, 0]
//
// Scene files stand z-up; the part stands the object upright facing the viewer (a
// quarter turn about x, as the demo's chrome titles), then turns it by `rotation`
// (degrees about the view's x, y and z axes, in that order), scales it and moves it to
// `position` in the demo file's world. With `fit` the object is first centred on its
// bounding box at its first pose and scaled so the box's largest side is `fit` units.
//
// The view: the runner's camera (parts/camera_part.h), or the camera part playing, or
// with `camera` a camera the scene file stores, placed by the object's nodes at the
// part's time. The object is lit by one light from the viewer (`light_direction`,
// `light_color`, `light_ambient`, in the view's space) or with `lights = "file"` by the
// lights the scene file stores, placed likewise. `color` multiplies its materials'
// colours (emission too) and `opacity` fades it: below 1 the object is drawn twice, first
// into the depth buffer only, then blended where it is nearest, so a faded object hides
// its own far side as an opaque one does.
//
// It draws with its own materials and textures (texture unit 0 is unbound first);
// lighting and the lights are off again afterwards, depth testing is left as it was and
// both matrices are as they were. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "math/color.h"
#include "parts/camera_part.h"
#include "parts/demo_part.h"
#include "parts/part_params.h"
#include "parts/scene_rig.h"
#include "scene/tree.h"

class TgrLight;

class TModelPart : public TDemoPart, public TStoredCameraSource {
 public:
  static constexpr const char* Summary = "an object of a scene file, placed by keys, its own animation playing";

  std::string File;                         // a .y3d beside the demo
  std::string Object;                       // "": the file's only or first object
  TVec3Param Position = {{0.0, 0.0, 0.0}};  // units of the world (x right, y up, z towards the default viewer)
  TVec3Param Rotation = {{0.0, 0.0, 0.0}};  // degrees about x, then y, then z
  TNumberParam Scale = 1.0;
  TNumberParam Fit = 0.0;                   // units of the largest side at the first pose; 0: the file's own size
  TNumberParam Speed = 1.0;                 // of the object's own animation; 0 holds its first pose
  bool Loop = false;                        // the animation repeats instead of holding its last pose
  std::string Clip;                         // the animation played, by name or number from 1; "": the first
  TVec3Param Color = {{1.0, 1.0, 1.0}};     // multiplies the materials' colours
  TNumberParam Opacity = 1.0;
  std::string Camera;                       // a camera of the scene file to look through; "": the demo's view
  std::string Lights = "viewer";            // "viewer": the one light below; "file": the scene file's lights
  TVec3Param LightDirection = {{0.0, 0.0, 1.0}};  // where the light comes from, in the view's space
  TVec3Param LightColor = {{1.0, 1.0, 1.0}};
  TVec3Param LightAmbient = {{0.1, 0.1, 0.1}};

  std::shared_ptr<TgrTree> Model;
  std::shared_ptr<TgrLight> Light;
  TSceneRig Rig;
  std::shared_ptr<TSceneCameras> Cameras;
  double ClipLength = 0;  // hundredths: the model's latest key, found at Init
  double FitSide = 0;     // the largest side of the bounds at the first pose, found at Init
  double FitCenter[3] = {0, 0, 0};

  ~TModelPart() override;
  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  // The scene file's cameras, for a camera part's `from`.
  bool HasStoredCamera(const std::string& name) const override { return Rig.FindCamera(name) != nullptr; }
  std::string StoredCameraNames() const override { return Rig.CameraNames(); }
  TSceneView StoredCameraView(const std::string& name, double t) override;

  static void DescribeParams(TParamTable<TModelPart>& p);

  // The moment of the clip shown at `hundredths` of animation time: itself, or with
  // Loop its remainder after whole clips (a clip of no length holds its one pose).
  double ClipTime(double hundredths) const;

 private:
  struct TMaterialColors {
    TColor4f Ambient, Diffuse, Specular, Emission;
  };
  std::vector<std::shared_ptr<TgrMaterial>> materials_;
  std::vector<TMaterialColors> materialColors_;  // as the file gave them

  TMat4 PlacementAt(TParamTime time) const;
  bool ViewAt(double t, TParamTime time, TSceneView& view) const;
  void Place(TParamTime time);
  void SetLights(TParamTime time, bool ownView);
  void TintMaterials(TParamTime time, double opacity);
  void PaintFaded(double opacity);
};
