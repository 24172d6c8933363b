// model_part.h: TModelPart, the "model" kind of demo files: one object of a scene file
// (what `dwtool import` writes), placed, turned and scaled by keys, its own animation
// (transforms, skinned meshes, morph targets) played at the part's local time, once
// (its last pose held after the clip's end) or, with `loop`, over and over.
//
//   [[part]]  kind = "model"  file = "ship.y3d"  position = [0, 0, 0]  rotation = [0, 30, 0]
//
// Scene files stand z-up; the part stands the object upright facing the viewer (a
// quarter turn about x, as the demo's chrome titles), then turns it by `rotation`
// (degrees about the view's x, y and z axes, in that order), scales it and moves it to
// `position` in front of the frame's camera. It is lit by one white light from the
// viewer and draws with its own materials and textures (texture unit 0 is unbound
// first); lighting and light 0 are off again afterwards, depth testing is left as it was.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "parts/demo_part.h"
#include "parts/part_params.h"
#include "scene/tree.h"

class TgrLight;

class TModelPart : public TDemoPart {
 public:
  static constexpr const char* Summary = "an object of a scene file, placed by keys, its own animation playing";

  std::string File;                         // a .y3d beside the demo
  std::string Object;                       // "": the file's only or first object
  TVec3Param Position = {{0.0, 0.0, 0.0}};  // units, in front of the camera (x right, y up, z towards the viewer)
  TVec3Param Rotation = {{0.0, 0.0, 0.0}};  // degrees about x, then y, then z
  TNumberParam Scale = 1.0;
  TNumberParam Speed = 1.0;                 // of the object's own animation; 0 holds its first pose
  bool Loop = false;                        // the animation repeats instead of holding its last pose

  std::shared_ptr<TgrTree> Model;
  std::shared_ptr<TgrLight> Light;
  double ClipLength = 0;  // hundredths: the model's latest key, found at Init

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  static void DescribeParams(TParamTable<TModelPart>& p);

  // The moment of the clip shown at `hundredths` of animation time: itself, or with
  // Loop its remainder after whole clips (a clip of no length holds its one pose).
  double ClipTime(double hundredths) const;
};
