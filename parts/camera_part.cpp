#include "parts/camera_part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

#include "platform/gl_api.h"

namespace {

using TVec = std::array<double, 3>;

TVec ToVec(const std::array<double, 3>& a) { return a; }
TVec ToVec(TVec3 v) { return {v.x, v.y, v.z}; }
TVec3 ToVec3(const TVec& v) { return {float(v[0]), float(v[1]), float(v[2])}; }

TVec Minus(const TVec& a, const TVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
TVec Plus(const TVec& a, const TVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
TVec Times(const TVec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const TVec& a, const TVec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
TVec Cross(const TVec& a, const TVec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
TVec Unit(const TVec& a) {
  const double length = std::sqrt(Dot(a, a));
  return length > 0 ? Times(a, 1 / length) : a;
}

// v turned about x, then y, then z by `degrees`, as a model part turns its object.
TVec Turned(TVec v, const std::array<double, 3>& degrees) {
  const double k = std::numbers::pi / 180;
  auto turn = [](TVec& p, int a, int b, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double pa = p[size_t(a)], pb = p[size_t(b)];
    p[size_t(a)] = c * pa - s * pb;
    p[size_t(b)] = s * pa + c * pb;
  };
  turn(v, 1, 2, degrees[0] * k);  // about x: y towards z
  turn(v, 2, 0, degrees[1] * k);  // about y: z towards x
  turn(v, 0, 1, degrees[2] * k);  // about z: x towards y
  return v;
}

// A wobble in -1 … 1 of `frequency` Hz at `seconds`: two waves whose ratio is far from
// a simple fraction, so the shake does not repeat visibly.
double Wobble(double seconds, double frequency, double phase) {
  const double w = 2 * std::numbers::pi * frequency * seconds;
  return 0.6 * std::sin(w + phase) + 0.4 * std::sin(1.7320508 * w + 2.1 * phase + 1.3);
}

}  // namespace

TMat4 ViewMatrix(const TSceneView& view) {
  const TVec eye = ToVec(view.Eye);
  const TVec f = Unit(Minus(ToVec(view.Center), eye));
  const TVec s = Unit(Cross(f, ToVec(view.Up)));
  const TVec u = Cross(s, f);
  TMat4 m = TMatrix::Identity();
  for (int i = 0; i < 3; ++i) {
    m[4 * i + 0] = float(s[size_t(i)]);
    m[4 * i + 1] = float(u[size_t(i)]);
    m[4 * i + 2] = float(-f[size_t(i)]);
  }
  m[12] = float(-Dot(s, eye));
  m[13] = float(-Dot(u, eye));
  m[14] = float(Dot(f, eye));
  return m;
}

TSceneView ViewFromPlacement(const TMat4& placement, double fovY, double zNear, double zFar) {
  TSceneView view;
  const TVec eye = {placement[12], placement[13], placement[14]};
  const TVec back = {placement[8], placement[9], placement[10]};
  view.Eye = ToVec3(eye);
  view.Center = ToVec3(Minus(eye, Unit(back)));
  view.Up = ToVec3(Unit({placement[4], placement[5], placement[6]}));
  view.FovY = fovY;
  view.Near = zNear;
  view.Far = zFar;
  return view;
}

void ApplySceneView(T3dDevice& device, const TSceneView& view) {
  device.SetMatrixMode(mmProjection);
  gl->PushMatrix();
  device.LoadIdentity();
  const double aspect = double(device.GetWidth()) / double(device.GetHeight());
  device.Perspective(float(view.FovY), float(aspect), float(view.Near), float(view.Far));
  device.SetMatrixMode(mmModelview);
  gl->PushMatrix();
  device.SetMatrix(mmModelview, ViewMatrix(view));
}

void RestoreSceneView(T3dDevice& device) {
  device.SetMatrixMode(mmProjection);
  gl->PopMatrix();
  device.SetMatrixMode(mmModelview);
  gl->PopMatrix();
}

// ---- the cameras of a demo ----------------------------------------------------------

void TSceneCameras::Enter(TCameraPart* camera, std::function<void(const std::string&)> warn) {
  cameras_.push_back(camera);
  if (warn) warn_ = std::move(warn);
}

void TSceneCameras::Leave(TCameraPart* camera) { std::erase(cameras_, camera); }

void TSceneCameras::SayOverlaps() {
  said_ = true;
  if (!warn_) return;
  for (size_t later = 1; later < cameras_.size(); ++later)
    for (size_t earlier = 0; earlier < later; ++earlier) {
      const TCameraPart& a = *cameras_[earlier];
      const TCameraPart& b = *cameras_[later];
      const double from = std::max(a.StartTime, b.StartTime), to = std::min(a.EndTime, b.EndTime);
      if (from >= to) continue;
      char span[64];
      std::snprintf(span, sizeof span, "%.2f s to %.2f s", from / 100, to / 100);
      warn_("cameras \"" + a.Id + "\" and \"" + b.Id + "\" both play from " + span + "; the later in the file, \"" +
            b.Id + "\", is the view");
    }
}

void TSceneCameras::Offer(const std::string& part, TStoredCameraSource* source) { sources_.emplace_back(part, source); }

void TSceneCameras::Withdraw(TStoredCameraSource* source) {
  std::erase_if(sources_, [&](const auto& entry) { return entry.second == source; });
}

TStoredCameraSource* TSceneCameras::SourceOf(const std::string& part) const {
  for (const auto& [name, source] : sources_)
    if (name == part) return source;
  return nullptr;
}

std::optional<TSceneView> TSceneCameras::ViewAt(double t) {
  if (!said_) SayOverlaps();
  for (auto camera = cameras_.rbegin(); camera != cameras_.rend(); ++camera)
    if ((*camera)->IsActive(t)) return (*camera)->ViewAt(t);
  return std::nullopt;
}

// ---- the camera part ----------------------------------------------------------------

void TCameraPart::DescribeParams(TParamTable<TCameraPart>& p) {
  p.Vector("position", &TCameraPart::Position, "units", "where the eye is (x right, y up, z towards the default viewer)");
  p.Vector("target", &TCameraPart::Target, "units", "the point the camera looks at");
  p.Vector("rotation", &TCameraPart::Rotation, "degrees",
           "instead of target when given: the camera looks along its -z turned about x, then y, then z");
  p.Vector("up", &TCameraPart::Up, "", "which way is up in the picture");
  p.Number("fov", &TCameraPart::Fov, "degrees", "the vertical field of view");
  p.Number("near", &TCameraPart::Near, "units", "the nearest distance drawn");
  p.Number("far", &TCameraPart::Far, "units", "the farthest distance drawn");
  p.Vector("shake", &TCameraPart::Shake, "[units, Hz]", "[amplitude, frequency]: the view trembles across the picture");
  p.Text("from", &TCameraPart::From,
         "\"PART:NAME\": look through the camera NAME stored in the scene file of model part PART, instead of the keys");
}

TCameraPart::~TCameraPart() {
  if (Cameras) Cameras->Leave(this);
}

void TCameraPart::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  Id = setup.PartName;
  Cameras = setup.Cameras;
  if (Cameras) Cameras->Enter(this, setup.Warning);
  warn_ = setup.Warning;
  if (From.empty()) return;
  const size_t colon = From.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == From.size())
    throw std::runtime_error("camera \"" + Id + "\": from = \"" + From +
                             "\" is not \"PART:NAME\" (a model part's id and a camera of its scene file)");
  fromPart_ = From.substr(0, colon);
  fromCamera_ = From.substr(colon + 1);
  fromSource_ = Cameras ? Cameras->SourceOf(fromPart_) : nullptr;
  if (fromSource_ && !fromSource_->HasStoredCamera(fromCamera_))
    throw std::runtime_error("camera \"" + Id + "\": model part \"" + fromPart_ + "\" holds no camera \"" +
                             fromCamera_ + "\" (cameras: " + fromSource_->StoredCameraNames() + ")");
}

// The model part `from` names, found when the camera first plays if it came later in
// the file than the camera; null (said once) when there is none or it lacks the camera.
TStoredCameraSource* TCameraPart::FromSource() const {
  if (fromSource_ || fromPart_.empty() || fromSaid_) return fromSource_;
  fromSaid_ = true;
  TStoredCameraSource* source = Cameras ? Cameras->SourceOf(fromPart_) : nullptr;
  std::string problem;
  if (!source)
    problem = "there is no model part \"" + fromPart_ + "\"";
  else if (!source->HasStoredCamera(fromCamera_))
    problem = "model part \"" + fromPart_ + "\" holds no camera \"" + fromCamera_ + "\" (cameras: " +
              source->StoredCameraNames() + ")";
  if (problem.empty()) return fromSource_ = source;
  if (warn_) warn_("camera \"" + Id + "\": from = \"" + From + "\": " + problem + "; it keeps its own keys");
  return nullptr;
}

TSceneView TCameraPart::ViewAt(double t) const {
  const TParamTime time = ParamTime(*this, t);
  if (TStoredCameraSource* source = FromSource()) return Shaken(time, source->StoredCameraView(fromCamera_, t));
  TVec eye = ToVec(Position.At(time));
  TVec center = ToVec(Target.At(time));
  TVec up = ToVec(Up.At(time));
  const auto rotation = Rotation.At(time);
  if (!Rotation.IsConstant() || rotation != std::array<double, 3>{0, 0, 0}) {
    center = Plus(eye, Turned({0, 0, -1}, rotation));
    up = Turned(up, rotation);
  }
  TSceneView view;
  view.Eye = ToVec3(eye);
  view.Center = ToVec3(center);
  view.Up = ToVec3(up);
  view.FovY = Fov.At(time);
  view.Near = Near.At(time);
  view.Far = Far.At(time);
  return Shaken(time, view);
}

// Eye and target moved together across the picture by the shake of `time`.
TSceneView TCameraPart::Shaken(const TParamTime& time, TSceneView view) const {
  const auto shake = Shake.At(time);
  if (shake[0] == 0) return view;
  const TVec eye = ToVec(view.Eye), center = ToVec(view.Center);
  const TVec f = Unit(Minus(center, eye));
  const TVec side = Unit(Cross(f, ToVec(view.Up)));
  const TVec upright = Cross(side, f);
  const TVec offset = Plus(Times(side, shake[0] * Wobble(time.Part, shake[1], 0.0)),
                           Times(upright, shake[0] * Wobble(time.Part, shake[1], 2.4)));
  view.Eye = ToVec3(Plus(eye, offset));
  view.Center = ToVec3(Plus(center, offset));
  return view;
}
