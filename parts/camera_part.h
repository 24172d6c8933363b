// camera_part.h: TCameraPart, the "camera" kind of demo files, and the view that maker's
// 3D parts (the model kind) look through.
//
//   [[part]]  kind = "camera"  position = [0, 5, 30]  target = [0, 0, 0]  fov = 45
//   shake = { rows = [[0, [0.6, 9], "linear"], [4, [0, 9]]] }   # [amplitude, frequency]
//
// Units are the demo file's world: x right, y up, z towards the viewer, the space model
// positions have always been given in. Without a camera the view is the runner's own:
// the eye at [0, 0, 40] looking at the origin, 60 degrees vertical, near 1, far 1000, so
// a model at [0, 0, 0] stands in the middle of the picture and one unit is 1/46.19 of
// the picture's height there (2·40·tan 30°). A camera part playing replaces that view
// for every model part, wherever it is drawn in the frame; text and picture parts keep
// their screen placement. Of two cameras playing at once the later in the file is the
// view, and the overlap is said once through the setup's warning.
//
// `target` is where the camera looks; when `rotation` is given (any keys, or a value
// other than [0, 0, 0]) the camera looks along its own -z turned by it instead (degrees
// about x, then y, then z, as a model part turns) and `up` is turned with it. `shake`
// [amplitude, frequency] moves eye and target together across the picture, by at most
// about the amplitude in units, with a sum of two waves of the frequency in Hz: keyed to
// a beat it is the hit. Shake is a function of the part's time, so jumps and replays show
// the same frames.
//
// With `from = "PART:NAME"` the camera looks through the camera NAME stored in the scene
// file of the model part PART instead of its own keys (its shake still applies), placed
// as that model part places its object and following the file's animation at that
// part's time. A model part that is not there, or a camera its file lacks, is refused at
// Init when the model part comes first in the file; otherwise when the camera first
// plays, said once through the setup's warning, and the camera keeps its own keys.
//
// TSceneCameras is made by CreateDemoParts for each set of parts and handed to every
// part through TDemoSetup::Cameras: cameras enter it in file order at Init and leave at
// destruction; a model part asks it for the view of its frame. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "math/geometry.h"
#include "parts/demo_part.h"
#include "parts/part_params.h"

// A perspective view: where the eye is, where it looks, its lens.
struct TSceneView {
  TVec3 Eye{0, 0, 40};
  TVec3 Center{0, 0, 0};
  TVec3 Up{0, 1, 0};
  double FovY = 60;  // degrees, vertical
  double Near = 1;
  double Far = 1000;
};

// The matrix gluLookAt makes for `view` (OpenGL order): world to eye space.
TMat4 ViewMatrix(const TSceneView& view);
// An eye-space matrix (a camera node's placement in the world) as a view: the eye at
// its origin looking along its -z, its +y up.
TSceneView ViewFromPlacement(const TMat4& placement, double fovY, double zNear, double zFar);

// Loads `view` as the projection (the device's aspect) and the modelview (the view's
// matrix), pushing both first; RestoreSceneView pops them and leaves the modelview
// stack current.
void ApplySceneView(T3dDevice& device, const TSceneView& view);
void RestoreSceneView(T3dDevice& device);

class TCameraPart;

// A part whose scene file stores cameras a camera part may look through (the model kind).
class TStoredCameraSource {
 public:
  virtual ~TStoredCameraSource() = default;
  virtual bool HasStoredCamera(const std::string& name) const = 0;
  // "\"eye\", \"top\"" or "none": for messages.
  virtual std::string StoredCameraNames() const = 0;
  // The view through the stored camera `name` at demo time t (centiseconds), posed at
  // the part's time.
  virtual TSceneView StoredCameraView(const std::string& name, double t) = 0;
};

class TSceneCameras {
 public:
  void Enter(TCameraPart* camera, std::function<void(const std::string&)> warn);
  void Leave(TCameraPart* camera);
  // Parts whose stored cameras `from` may name, by part id.
  void Offer(const std::string& part, TStoredCameraSource* source);
  void Withdraw(TStoredCameraSource* source);
  TStoredCameraSource* SourceOf(const std::string& part) const;
  // The view of the latest camera in the file playing at `t` (centiseconds), none when
  // no camera plays. The first call names every pair of cameras whose times overlap.
  std::optional<TSceneView> ViewAt(double t);

 private:
  void SayOverlaps();
  std::vector<TCameraPart*> cameras_;  // file order
  std::vector<std::pair<std::string, TStoredCameraSource*>> sources_;
  std::function<void(const std::string&)> warn_;
  bool said_ = false;
};

class TCameraPart : public TDemoPart {
 public:
  static constexpr const char* Summary = "the view of every model part while it plays: a camera with keys";

  TVec3Param Position = {{0.0, 0.0, 40.0}};  // units
  TVec3Param Target = {{0.0, 0.0, 0.0}};     // units
  TVec3Param Rotation = {{0.0, 0.0, 0.0}};   // degrees; used instead of Target when given
  TVec3Param Up = {{0.0, 1.0, 0.0}};
  TNumberParam Fov = 60.0;                   // degrees, vertical
  TNumberParam Near = 1.0;                   // units
  TNumberParam Far = 1000.0;                 // units
  TVec2Param Shake = {{0.0, 8.0}};           // [amplitude in units, frequency in Hz]
  std::string From;                          // "PART:NAME": a model part's stored camera; "": own keys

  std::string Id;  // the part's id, for the overlap warning
  std::shared_ptr<TSceneCameras> Cameras;

  ~TCameraPart() override;
  void Init(const TDemoSetup& setup) override;

  // The view at demo time t (centiseconds).
  TSceneView ViewAt(double t) const;

 private:
  TSceneView Shaken(const TParamTime& time, TSceneView view) const;
  TStoredCameraSource* FromSource() const;
  std::string fromPart_, fromCamera_;
  mutable TStoredCameraSource* fromSource_ = nullptr;
  mutable bool fromSaid_ = false;
  std::function<void(const std::string&)> warn_;

 public:
  static void DescribeParams(TParamTable<TCameraPart>& p);
};
