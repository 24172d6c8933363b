#include "parts/model_part.h"

#include <cmath>

#include "formats/loader.h"
#include "parts/load_image_texture.h"
#include "parts/load_scene_object.h"
#include "platform/gl_api.h"
#include "scene/deformer.h"
#include "scene/light.h"
#include "scene/primitive.h"

void TModelPart::DescribeParams(TParamTable<TModelPart>& p) {
  p.File("file", &TModelPart::File, "the scene file (.y3d, from dwtool import)", TFileKind::Scene);
  p.Text("object", &TModelPart::Object, "the object drawn (default: the file's only or first object)");
  p.Vector("position", &TModelPart::Position, "units",
           "where the object stands in front of the camera (x right, y up, z towards the viewer)");
  p.Vector("rotation", &TModelPart::Rotation, "degrees", "turns about the view's x, y and z axes, in that order");
  p.Number("scale", &TModelPart::Scale, "", "the object's size as a multiple of its own");
  p.Number("speed", &TModelPart::Speed, "", "how fast the object's own animation plays (0 holds its first pose)");
  p.Boolean("loop", &TModelPart::Loop,
            "the object's own animation starts again at each end of its clip (default: it holds its last pose)");
}

void TModelPart::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  Model = LoadAssetObject(setup, File, Object);
  ClipLength = ModelClipLength(*Model);
  Light = std::make_shared<TgrLight>();
  Light->SetPosition(TVector::Make4(0, 0, 100, 0));
}

double TModelPart::ClipTime(double hundredths) const {
  if (!Loop || ClipLength <= 0) return hundredths;
  const double into = std::fmod(hundredths, ClipLength);
  return into < 0 ? into + ClipLength : into;  // a negative speed plays it backwards, still looping
}

void TModelPart::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  const TParamTime time = ParamTime(*this, t);
  PoseModel(*Model, ClipTime(time.Part * Speed.At(time) * 100.0));

  gl->PushMatrix();
  // Whatever a part before left bound must not tint the object: its own materials bind
  // their textures.
  UnbindUnit0(*Device);
  gl->Enable(GL_LIGHTING);
  gl->Enable(GL_LIGHT0);
  gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  Light->Action();  // in the camera's space: the light comes from the viewer

  const auto position = Position.At(time);
  const auto rotation = Rotation.At(time);
  const float scale = float(Scale.At(time));
  Device->Translate(float(position[0]), float(position[1]), float(position[2]));
  Device->Rotate(float(rotation[2]), 0, 0, 1);
  Device->Rotate(float(rotation[1]), 0, 1, 0);
  Device->Rotate(float(rotation[0]), 1, 0, 0);
  Device->Rotate(-90, 1, 0, 0);  // z-up to the view's y-up
  gl->Scalef(scale, scale, scale);
  // Scaled normals would shade too bright or too dark.
  gl->Enable(GL_NORMALIZE);
  Model->Action();
  gl->Disable(GL_NORMALIZE);

  gl->Disable(GL_LIGHTING);
  gl->Disable(GL_LIGHT0);
  gl->PopMatrix();
}
