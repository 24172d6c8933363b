/*
 * Draws one animated object of a scene file, seen through a camera stored in that file, the camera
 * part playing, or the view already set. Init loads the object, records its materials' own colours
 * and measures its bounds at the first pose; the frame methods work from those records. Draw poses
 * the object first, because stored cameras and lights are placed by its nodes, then settles the
 * view, lights, placement and tint before painting. PlacementAt computes as a matrix what Place
 * issues as GL calls, so a change to one must be made in the other.
 */
#include "parts/model_part.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "formats/loader.h"
#include "parts/camera_part.h"
#include "parts/load_image_texture.h"
#include "parts/load_scene_object.h"
#include "platform/gl_api.h"
#include "scene/deformer.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/primitive.h"

namespace {

// The matrix of glRotate(degrees, axis) for a unit axis.
TMat4 RotationMatrix(double degrees, double x, double y, double z) {
  // Rodrigues' formula; each source line fills one row of a matrix stored column by column. For
  // −90 degrees about x, c is 0 and s is −1, so m[9] is 1 and m[6] is −1: the point (0, 0, 1) goes
  // to (0, 1, 0).
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a), k = 1 - c;
  TMat4 m = TMatrix::Identity();
  m[0] = float(x * x * k + c), m[4] = float(x * y * k - z * s), m[8] = float(x * z * k + y * s);
  m[1] = float(y * x * k + z * s), m[5] = float(y * y * k + c), m[9] = float(y * z * k - x * s);
  m[2] = float(z * x * k - y * s), m[6] = float(z * y * k + x * s), m[10] = float(z * z * k + c);
  return m;
}

TMat4 TranslationMatrix(double x, double y, double z) {
  TMat4 m = TMatrix::Identity();
  // Elements 12 to 14 are the last column, where OpenGL's layout keeps the offset.
  m[12] = float(x), m[13] = float(y), m[14] = float(z);
  return m;
}

TMat4 ScaleMatrix(double s) {
  TMat4 m = TMatrix::Identity();
  m[0] = m[5] = m[10] = float(s);
  return m;
}

TColor4f Tinted(TColor4f c, const std::array<double, 3>& tint) {
  // Alpha passes through untouched, so a tint cannot change transparency; TintMaterials sets the
  // alpha itself.
  return {float(c.r * tint[0]), float(c.g * tint[1]), float(c.b * tint[2]), c.a};
}

}  // namespace

void TModelPart::DescribeParams(TParamTable<TModelPart>& p) {
  p.File("file", &TModelPart::File, "the scene file (.y3d, from dwtool import)", TFileKind::Scene);
  p.Text("object", &TModelPart::Object, "the object drawn (default: the file's only or first object)");
  p.Vector("position", &TModelPart::Position, "units",
           "where the object stands in the world (x right, y up, z towards the default viewer)");
  p.Vector("rotation", &TModelPart::Rotation, "degrees", "turns about the view's x, y and z axes, in that order");
  p.Number("scale", &TModelPart::Scale, "", "the object's size as a multiple of its own (of the fitted one with fit)");
  p.Number("fit", &TModelPart::Fit, "units",
           "centres the object and sizes it so its bounds at its first pose span this many units (0: its own size)");
  p.Number("speed", &TModelPart::Speed, "", "how fast the object's own animation plays (0 holds its first pose)");
  p.Boolean("loop", &TModelPart::Loop,
            "the object's own animation starts again at each end of its clip (default: it holds its last pose)");
  p.Text("clip", &TModelPart::Clip,
         "which animation of the scene file plays, by name or number from 1 (default: the first; dwtool scene lists them)");
  p.Color("color", &TModelPart::Color, "multiplies the object's colours (white keeps its own)");
  p.Number("opacity", &TModelPart::Opacity, "", "1 opaque, 0 invisible; a faded object still hides its own far side");
  p.Text("camera", &TModelPart::Camera,
         "a camera stored in the scene file, by name or number from 1, to look through (default: the demo's view)");
  p.Choice("lights", &TModelPart::Lights, {"viewer", "file"},
           "\"viewer\": one light from the viewer (light_*); \"file\": the lights stored in the scene file");
  p.Vector("light_direction", &TModelPart::LightDirection, "",
           "where the viewer's light comes from, in the view's space (x right, y up, z towards the eye)");
  p.Color("light_color", &TModelPart::LightColor, "the viewer's light's colour");
  p.Color("light_ambient", &TModelPart::LightAmbient, "the viewer's light's ambient colour");
}

TModelPart::~TModelPart() {
  // Init hands Cameras a raw pointer to this part, so it has to be withdrawn before the part goes
  // away.
  if (Cameras) Cameras->Withdraw(this);
}

void TModelPart::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  Model = LoadAssetObject(setup, File, Object, &Rig, Clip);
  ClipLength = ModelClipLength(*Model);
  Light = std::make_shared<TgrLight>();
  Light->SetPosition(TVector::Make4(0, 0, 100, 0));
  Cameras = setup.Cameras;
  if (Cameras) Cameras->Offer(setup.PartName, this);
  // Checked at start-up because ViewAt treats a name it cannot find like no name at all and would
  // go on to the camera part's view.
  if (!Camera.empty() && !Rig.FindCamera(Camera))
    throw std::runtime_error(setup.AssetPath(File) + ": holds no camera \"" + Camera + "\" (cameras: " +
                             Rig.CameraNames() + ")");
  materials_ = ObjectMaterials(*Model);
  // Copied before any tinting and kept in the order of materials_: TintMaterials pairs the two
  // lists by index.
  for (const auto& m : materials_) materialColors_.push_back({m->Ambient, m->Diffuse, m->Specular, m->Emission});
  // The bounds depend on the pose, so pose 0 comes first. An object without bounds leaves FitSide
  // and FitCenter as they were.
  PoseModel(*Model, 0);
  if (const std::optional<TBounds> bounds = ObjectBounds(*Model)) {
    FitSide = bounds->LargestSide();
    for (int k = 0; k < 3; ++k) FitCenter[k] = bounds->Middle(k);
  }
}

double TModelPart::ClipTime(double hundredths) const {
  // A clip length of 0 must not reach fmod, which would return NaN.
  if (!Loop || ClipLength <= 0) return hundredths;
  // fmod keeps the sign of its first argument: with a clip of 300, a time of 650 gives 50, while
  // −50 stays −50 and becomes 250 below.
  const double into = std::fmod(hundredths, ClipLength);
  return into < 0 ? into + ClipLength : into;  // a negative speed plays it backwards, still looping
}

// The object's space in the world, as Place builds it on the modelview stack.
TMat4 TModelPart::PlacementAt(TParamTime time) const {
  // The rightmost factor acts on a point first: centring, scale, the z-up turn, then the turns
  // about x, y and z, and the position last.
  const auto position = Position.At(time);
  const auto rotation = Rotation.At(time);
  TMat4 m = TranslationMatrix(position[0], position[1], position[2]);
  m = TMatrix::Multiply(m, RotationMatrix(rotation[2], 0, 0, 1));
  m = TMatrix::Multiply(m, RotationMatrix(rotation[1], 0, 1, 0));
  m = TMatrix::Multiply(m, RotationMatrix(rotation[0], 1, 0, 0));
  m = TMatrix::Multiply(m, RotationMatrix(-90, 1, 0, 0));
  const double fit = Fit.At(time);
  const bool fitted = fit > 0 && FitSide > 0;
  // With FitSide 4, fit 10 and scale 2 the factor is 5, so the largest side spans 20 units. The
  // FitSide test avoids dividing by zero for an object without extent.
  m = TMatrix::Multiply(m, ScaleMatrix(Scale.At(time) * (fitted ? fit / FitSide : 1)));
  if (fitted) m = TMatrix::Multiply(m, TranslationMatrix(-FitCenter[0], -FitCenter[1], -FitCenter[2]));
  return m;
}

// The view of a frame when it is not the runner's own: the file's camera, or the camera part playing.
bool TModelPart::ViewAt(double t, TParamTime time, TSceneView& view) const {
  // The file's own camera wins over the camera part. Its placement is relative to the object, so
  // moving, turning or scaling the part carries the camera along.
  if (const TStoredCamera* camera = Camera.empty() ? nullptr : Rig.FindCamera(Camera)) {
    const TMat4 placement = TMatrix::Multiply(PlacementAt(time), camera->Placement.Matrix());
    view = ViewFromPlacement(placement, camera->FovY, camera->Near, camera->Far);
    return true;
  }
  if (!Cameras) return false;
  const std::optional<TSceneView> playing = Cameras->ViewAt(t);
  if (playing) view = *playing;
  return playing.has_value();
}

// Poses the model itself, since the camera's placement follows the nodes at time t. The model
// stays in that pose afterwards; Draw sets its own again. An unknown name gives a default view.
TSceneView TModelPart::StoredCameraView(const std::string& name, double t) {
  const TParamTime time = ParamTime(*this, t);
  PoseModel(*Model, ClipTime(time.Part * Speed.At(time) * 100.0));
  const TStoredCamera* camera = Rig.FindCamera(name);
  if (!camera) return {};
  const TMat4 placement = TMatrix::Multiply(PlacementAt(time), camera->Placement.Matrix());
  return ViewFromPlacement(placement, camera->FovY, camera->Near, camera->Far);
}

void TModelPart::Place(TParamTime time) {
  const auto position = Position.At(time);
  const auto rotation = Rotation.At(time);
  const double fit = Fit.At(time);
  const bool fitted = fit > 0 && FitSide > 0;
  const float scale = float(Scale.At(time) * (fitted ? fit / FitSide : 1));
  Device->Translate(float(position[0]), float(position[1]), float(position[2]));
  Device->Rotate(float(rotation[2]), 0, 0, 1);
  Device->Rotate(float(rotation[1]), 0, 1, 0);
  Device->Rotate(float(rotation[0]), 1, 0, 0);
  Device->Rotate(-90, 1, 0, 0);  // z-up to the view's y-up
  gl->Scalef(scale, scale, scale);
  if (fitted) Device->Translate(float(-FitCenter[0]), float(-FitCenter[1]), float(-FitCenter[2]));
}

// The viewer's light is set in the view's space; the file's lights in the object's,
// after Place, each by its node.
void TModelPart::SetLights(TParamTime time, bool ownView) {
  if (Lights == "file") {
    for (const TStoredLight& stored : Rig.Lights) {
      // Each light starts from the object's matrix; without the push and pop, placements would
      // pile up from one light to the next.
      gl->PushMatrix();
      const TMat4 placement = stored.Placement.Matrix();
      gl->MultMatrixf(placement.m);
      stored.Light->Action();
      gl->PopMatrix();
    }
    return;
  }
  gl->Enable(GL_LIGHT0);
  // With all three settings constant at their defaults, the light keeps the position Init gave it
  // and its own colours. An animated setting is written every frame, even when it passes through
  // its default.
  if (!LightDirection.IsConstant() || !LightColor.IsConstant() || !LightAmbient.IsConstant() ||
      LightDirection.Value != std::array<double, 3>{0, 0, 1} || LightColor.Value != std::array<double, 3>{1, 1, 1} ||
      LightAmbient.Value != std::array<double, 3>{0.1, 0.1, 0.1}) {
    const auto d = LightDirection.At(time), c = LightColor.At(time), a = LightAmbient.At(time);
    Light->SetPosition(TVector::Make4(float(d[0] * 100), float(d[1] * 100), float(d[2] * 100), 0));
    Light->Diffuse = Light->Specular = {float(c[0]), float(c[1]), float(c[2]), 1};
    Light->Ambient = {float(a[0]), float(a[1]), float(a[2]), 1};
  }
  if (ownView) {  // the modelview holds the view: the light is given in the eye's space
    gl->PushMatrix();
    gl->LoadIdentity();
  }
  Light->Action();  // in the camera's space: the light comes from the viewer
  if (ownView) gl->PopMatrix();
}

void TModelPart::TintMaterials(TParamTime time, double opacity) {
  // An animated opacity must not return early even at 1: the alpha an earlier faded frame wrote
  // has to be put back.
  if (Color.IsConstant() && Color.Value == std::array<double, 3>{1, 1, 1} && Opacity.IsConstant() && opacity >= 1)
    return;
  const auto tint = Color.At(time);
  for (size_t i = 0; i < materials_.size(); ++i) {
    TgrMaterial& m = *materials_[i];
    const TMaterialColors& own = materialColors_[i];
    // Computed from the recorded colours, not the current ones, or the tint would multiply in
    // again each frame.
    m.Ambient = Tinted(own.Ambient, tint);
    m.Diffuse = Tinted(own.Diffuse, tint);
    m.Specular = Tinted(own.Specular, tint);
    m.Emission = Tinted(own.Emission, tint);
    // Old files leave the alpha at 0 and paint opaque: that counts as 1 here.
    if (opacity < 1) m.Diffuse.a = float((own.Diffuse.a > 0 ? own.Diffuse.a : 1) * std::max(0.0, opacity));
  }
}

// Depth first, then the colours blended where the object is nearest: each pixel shows
// the object's nearest surface once, over what was behind the object.
void TModelPart::PaintFaded(double opacity) {
  if (opacity <= 0) return;
  const GLboolean depthTest = gl->IsEnabled(GL_DEPTH_TEST);
  GLint depthFunc = GL_LESS;
  gl->GetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  gl->Enable(GL_DEPTH_TEST);
  // The first pass fills only the depth buffer, so the object's hidden surfaces fail the depth
  // test in the second.
  gl->ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  Model->Action();
  gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The second pass meets exactly the depths the first one stored; GL_LESS would reject them and
  // nothing would show.
  gl->DepthFunc(GL_LEQUAL);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  Model->Action();
  gl->Disable(GL_BLEND);
  gl->DepthFunc(GLenum(depthFunc));
  if (!depthTest) gl->Disable(GL_DEPTH_TEST);
}

void TModelPart::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  const TParamTime time = ParamTime(*this, t);
  // The current speed multiplies the whole part time, and no running total is kept: part time 2.5
  // at speed 2 gives 500 hundredths.
  PoseModel(*Model, ClipTime(time.Part * Speed.At(time) * 100.0));

  TSceneView view;
  // Must follow PoseModel, or a stored camera would be read at an earlier pose.
  const bool ownView = ViewAt(t, time, view);
  if (ownView) ApplySceneView(*Device, view);
  gl->PushMatrix();
  // Whatever a part before left bound must not tint the object: its own materials bind
  // their textures.
  UnbindUnit0(*Device);
  gl->Enable(GL_LIGHTING);
  gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  if (Lights != "file") SetLights(time, ownView);

  Place(time);
  if (Lights == "file") SetLights(time, ownView);
  const double opacity = Opacity.At(time);
  TintMaterials(time, opacity);
  // Scaled normals would shade too bright or too dark.
  gl->Enable(GL_NORMALIZE);
  if (opacity < 1)
    PaintFaded(opacity);
  else
    Model->Action();
  gl->Disable(GL_NORMALIZE);

  gl->Disable(GL_LIGHTING);
  gl->Disable(GL_LIGHT0);
  // Only indices 0 to 7 are switched off, the eight lights OpenGL guarantees; beyond them the sum
  // could name something other than a light.
  if (Lights == "file")
    for (const TStoredLight& stored : Rig.Lights)
      if (stored.Light->LightIndex >= 0 && stored.Light->LightIndex < 8) gl->Disable(GL_LIGHT0 + GLenum(stored.Light->LightIndex));
  // Undone in reverse order: this matches the push made after ApplySceneView, so it comes before
  // RestoreSceneView.
  gl->PopMatrix();
  if (ownView) RestoreSceneView(*Device);
}
