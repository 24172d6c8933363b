// dwtool render FILE.y3d OBJECT OUT.png [--size WxH] [--rotate-x DEG] [--scale S] [--time SECONDS]
//                [--fit SIZE] [--camera NAME] [--clip NAME]
//
// Paints one object of a scene file the way the parts show models, with no display:
// the runner's camera (60 degrees vertical, 40 units back, the demo's blue clear
// colour), one white directional light shining along +z towards the viewer, and the
// object built by the loader, turned by DEG about x (default -90, which stands a z-up
// scene, the demo's and the importer's convention, upright with its -y side to the
// viewer). Animated transforms, skinned meshes and morph targets show the first pose of
// their animation, or the pose at SECONDS with --time (the demo itself never moves
// them). The object is framed by the
// bounds of the pose shown: the centre of its bounding box is put in the middle of
// the view and the object scaled by S (default: so that its farthest vertex from that
// centre stays in view at any rotation). With --fit or --camera the object is shown as a
// model part of a demo file shows it instead: at the origin, its own size (times S), or
// with --fit centred and sized so its first pose's bounds span SIZE units; --camera looks
// through a camera the file stores (by name or number from 1), placed by its node at
// the pose shown. --clip plays that animation of the file (by name or number from 1, as a
// model part's clip; `dwtool scene` lists them) instead of its first. Image files that texture maps name are
// looked for beside FILE. The content maker's check of a model:
// upright? facing the viewer? normals outward (one-sided lighting shows a flipped
// face dark)? Writes OUT.png and prints
//   {"File": ..., "Object": ..., "Meshes": M, "Triangles": T, "Center": [x, y, z],
//    "Radius": R, "Scale": S, "Width": W, "Height": H, "Covered": C, "Box": [L, T, R, B]}
// Center is the middle of the object's bounding box and Radius its farthest vertex
// from there (transforms applied, in the pose shown); Covered the share of pixels the
// object covers; Box the covered pixels' bounds, top-left origin, all -1 when nothing
// shows. Exit 1 when the file cannot be loaded, has no such object, or no GL context
// can be made.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/pixel_size.h"
#include "formats/loader.h"
#include "parts/camera_part.h"
#include "parts/load_scene_object.h"
#include "parts/scene_rig.h"
#include "platform/gl_api.h"
#include "platform/image_encode.h"
#include "scene/anim_prs.h"
#include "scene/deformer.h"
#include "scene/scene.h"
#include "tools/dwtool/dwtool.h"

namespace {

struct TRenderOptions {
  std::string File, Object, Out;
  int Width = 640, Height = 480;
  float RotateX = -90;
  float Scale = 0;  // 0: fit
  float Time = 0;   // seconds into the animation; 0 shows the first pose
  float Fit = 0;    // > 0: the largest side of the bounds spans this many units, as a model part's fit
  std::string Camera;  // a camera of the file to look through ("": the runner's camera)
  std::string Clip;    // the animation shown ("": the file's first)
};

// The runner's frame: camera distance, vertical field of view, clear colour.
constexpr float kCameraDistance = 40;
constexpr double kFovY = 60;
constexpr float kClear[3] = {17 / 255.0f, 33 / 255.0f, 204 / 255.0f};

bool ParseNumber(const std::string& text, float& value) {
  char* end = nullptr;
  value = std::strtof(text.c_str(), &end);
  return !text.empty() && *end == 0 && std::isfinite(value);
}

// Returns 0 when the arguments are good, else the usage error's exit code.
int ParseArguments(const std::vector<std::string>& args, TRenderOptions& options) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--camera" || a == "--clip") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return DwtoolUsageError("render", a + " needs a value");
      (a == "--camera" ? options.Camera : options.Clip) = args[++i];
    } else if (a == "--size" || a == "--rotate-x" || a == "--scale" || a == "--time" || a == "--fit") {
      if (i + 1 >= args.size()) return DwtoolUsageError("render", a + " needs a value");
      const std::string& value = args[++i];
      bool ok = a == "--size"       ? ParsePixelSize(value, options.Width, options.Height)
                : a == "--rotate-x" ? ParseNumber(value, options.RotateX)
                : a == "--time"     ? ParseNumber(value, options.Time) && options.Time >= 0
                : a == "--fit"      ? ParseNumber(value, options.Fit) && options.Fit > 0
                                    : ParseNumber(value, options.Scale) && options.Scale > 0;
      if (!ok) return DwtoolUsageError("render", "bad value \"" + value + "\" for " + a);
    } else if (a.size() > 1 && a[0] == '-') {
      return DwtoolUsageError("render", "unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 3) return DwtoolUsageError("render", "expected FILE.y3d OBJECT OUT.png");
  options.File = positional[0];
  options.Object = positional[1];
  options.Out = positional[2];
  return 0;
}

// ---- what the object holds ---------------------------------------------------------

struct TObjectMeasure {
  int Meshes = 0;
  long long Triangles = 0;
  double Center[3] = {0, 0, 0};  // middle of the bounding box
  double Radius = 0;             // farthest vertex from Center
};

long long TriangleCount(const TgrPrimitive& mesh) {
  if (mesh.FaceCount() == 0) return (mesh.IndexCount() > 0 ? mesh.IndexCount() : mesh.VertexCount()) / 3;
  long long count = 0;
  for (const TgrFaceGroup& g : mesh.Faces)
    if (g.Mode == GL_TRIANGLES) count += g.IndexCount / 3;
  return count;
}

// The object's meshes and triangles, its bounding box's centre and the farthest vertex
// from that, in the pose it has now.
TObjectMeasure Measure(const TgrTree& object) {
  TObjectMeasure measure;
  double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
  ForEachPlacedVertex(object, [&](const TgrPrimitive& mesh, const double world[3]) {
    if (!world) {
      ++measure.Meshes;
      measure.Triangles += TriangleCount(mesh);
      return;
    }
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], world[k]);
      high[k] = std::max(high[k], world[k]);
    }
  });
  if (!(low[0] <= high[0])) return measure;  // no vertex
  for (int k = 0; k < 3; ++k) measure.Center[k] = (low[k] + high[k]) / 2;
  ForEachPlacedVertex(object, [&](const TgrPrimitive&, const double world[3]) {
    if (!world) return;
    const double d[3] = {world[0] - measure.Center[0], world[1] - measure.Center[1], world[2] - measure.Center[2]};
    measure.Radius = std::max(measure.Radius, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  });
  return measure;
}

// The scale that keeps a sphere of `radius` round the middle of the view, seen from the
// camera, inside 90% of the narrower half-angle of the view.
float FitScale(double radius, int width, int height) {
  if (radius <= 0) return 1;
  double halfY = kFovY / 2 * std::numbers::pi / 180;
  double halfX = std::atan(std::tan(halfY) * width / height);
  double half = 0.9 * std::min(halfX, halfY);
  return float(kCameraDistance * std::sin(half) / radius);
}

std::string MeshNames(const TgrLoader& loader) {
  std::string names;
  for (const TgrNodePtr& node : loader.Meshes->Children())
    if (node->IsA(TgrClassOf<TgrPrimitive>())) names += (names.empty() ? "\"" : ", \"") + node->Name + "\"";
  return names.empty() ? "none" : names;
}

// ---- painting and reading back ------------------------------------------------------

// The object's space in the view's world: turned by --rotate-x, scaled, centred.
TMat4 ObjectPlacement(const TRenderOptions& options, float scale, const double center[3]) {
  TMat4 turn = TMatrix::Identity();
  const double a = double(options.RotateX) * std::numbers::pi / 180;
  turn[5] = float(std::cos(a)), turn[6] = float(std::sin(a)), turn[9] = float(-std::sin(a)), turn[10] = float(std::cos(a));
  TMat4 size = TMatrix::Identity();
  size[0] = size[5] = size[10] = scale;
  TMat4 shift = TMatrix::Identity();
  for (int k = 0; k < 3; ++k) shift[12 + k] = float(-center[k]);
  return TMatrix::Multiply(TMatrix::Multiply(turn, size), shift);
}

// `camera`: the file's camera to look through, null for the runner's.
void PaintFrame(TgrTree& object, const TRenderOptions& options, float scale, const double center[3],
                const TStoredCamera* camera) {
  gl->Viewport(0, 0, options.Width, options.Height);
  gl->ClearColor(kClear[0], kClear[1], kClear[2], 0);
  gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  TSceneView view;
  if (camera)
    view = ViewFromPlacement(TMatrix::Multiply(ObjectPlacement(options, scale, center), camera->Placement.Matrix()),
                             camera->FovY, camera->Near, camera->Far);
  gl->gluPerspective(camera ? view.FovY : kFovY, double(options.Width) / options.Height, camera ? view.Near : 1,
                     camera ? view.Far : 1000);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();

  gl->Enable(GL_DEPTH_TEST);
  gl->Enable(GL_LIGHTING);
  gl->Enable(GL_NORMALIZE);  // the fitting scale must not brighten or darken the shading
  TgrLight light;
  light.SetPosition({0, 0, 100, 0});
  light.AutoPost = false;
  light.Action();
  if (camera) {
    const TMat4 eye = ViewMatrix(view);
    gl->LoadMatrixf(eye.m);
  } else {
    gl->Translatef(0, 0, -kCameraDistance);
  }

  gl->PushMatrix();
  gl->Rotatef(options.RotateX, 1, 0, 0);
  gl->Scalef(scale, scale, scale);
  gl->Translatef(float(-center[0]), float(-center[1]), float(-center[2]));
  object.Action();
  gl->PopMatrix();
  light.PostAction();
  gl->Finish();
}

struct TFrameImage {
  std::vector<uint8_t> Rgb;  // rows top first
  long long Covered = 0;
  int Box[4] = {-1, -1, -1, -1};  // left, top, right, bottom
};

// Reads the frame back, top row first, and finds the pixels that differ from the
// clear colour `background` (RGBA bytes).
TFrameImage ReadFrame(int width, int height, const uint8_t background[4]) {
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  TFrameImage image;
  image.Rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = &rgba[size_t(height - 1 - y) * width * 4];
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + 4 * x;
      std::copy(p, p + 3, &image.Rgb[(size_t(y) * width + x) * 3]);
      if (p[0] == background[0] && p[1] == background[1] && p[2] == background[2]) continue;
      ++image.Covered;
      if (image.Box[0] < 0) {
        image.Box[0] = image.Box[2] = x;
        image.Box[1] = image.Box[3] = y;
      }
      image.Box[0] = std::min(image.Box[0], x);
      image.Box[2] = std::max(image.Box[2], x);
      image.Box[3] = y;
    }
  }
  return image;
}

int RunRender(const std::vector<std::string>& args) {
  TRenderOptions options;
  if (int usage = ParseArguments(args, options)) return usage;
  try {
    DwtoolHeadlessContext surface(options.Width, options.Height);

    // The clear colour as this surface stores it, for telling the object from it.
    gl->ClearColor(kClear[0], kClear[1], kClear[2], 0);
    gl->Clear(GL_COLOR_BUFFER_BIT);
    uint8_t background[4];
    gl->ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, background);

    TgrLoader loader;
    loader.RegisterStandardChunks();
    loader.ImageFolder = std::filesystem::path(options.File).parent_path().string();  // images beside the scene
    loader.LoadFromFile(options.File);  // lights in the file make GL calls: context first
    if (!options.Clip.empty()) {
      const int clip = loader.FindClip(options.Clip);
      if (clip < 0 && !(loader.ClipNames().empty() && options.Clip == "1")) {
        std::fprintf(stderr, "dwtool render: %s has no clip \"%s\" (clips: %s)\n", options.File.c_str(),
                     options.Clip.c_str(), ClipList(loader).c_str());
        return 1;
      }
      loader.UseClip(clip);
    }
    std::shared_ptr<TgrTree> object = loader.BuildObject(options.Object);
    if (object->Count() == 0) {
      std::fprintf(stderr, "dwtool render: %s has no object named \"%s\" (meshes: %s)\n", options.File.c_str(),
                   options.Object.c_str(), MeshNames(loader).c_str());
      return 1;
    }
    const TSceneRig rig = TakeSceneRig(loader);
    const TStoredCamera* camera = options.Camera.empty() ? nullptr : rig.FindCamera(options.Camera);
    if (!options.Camera.empty() && !camera) {
      std::fprintf(stderr, "dwtool render: %s has no camera \"%s\" (cameras: %s)\n", options.File.c_str(),
                   options.Camera.c_str(), rig.CameraNames().c_str());
      return 1;
    }
    PoseModel(*object, 0);
    const std::optional<TBounds> firstPose = ObjectBounds(*object);  // what a model part's fit measures
    PoseModel(*object, double(options.Time) * 100);
    const TObjectMeasure measure = Measure(*object);
    double center[3] = {measure.Center[0], measure.Center[1], measure.Center[2]};
    float scale = options.Scale > 0 ? options.Scale : FitScale(measure.Radius, options.Width, options.Height);
    if (options.Fit > 0 || camera) {
      // As a model part shows it: the file's size (or fitted) at the origin, not framed.
      const bool fitted = options.Fit > 0 && firstPose && firstPose->LargestSide() > 0;
      scale = (options.Scale > 0 ? options.Scale : 1) * (fitted ? float(options.Fit / firstPose->LargestSide()) : 1);
      for (int k = 0; k < 3; ++k) center[k] = fitted ? firstPose->Middle(k) : 0;
    }

    PaintFrame(*object, options, scale, center, camera);
    TFrameImage image = ReadFrame(options.Width, options.Height, background);
    std::string error;
    if (!ImageWritePng(options.Out, options.Width, options.Height, 3, image.Rgb.data(), error)) {
      std::fprintf(stderr, "dwtool render: %s\n", error.c_str());
      return 1;
    }
    std::printf(
        "{\"File\": %s, \"Object\": %s, \"Meshes\": %d, \"Triangles\": %lld, \"Center\": [%.6g, %.6g, %.6g], "
        "\"Radius\": %.6g, \"Scale\": %.6g, \"Width\": %d, \"Height\": %d, \"Covered\": %.6g, \"Box\": [%d, %d, %d, %d]}\n",
        DwtoolJsonString(options.File).c_str(), DwtoolJsonString(options.Object).c_str(), measure.Meshes,
        measure.Triangles, measure.Center[0], measure.Center[1], measure.Center[2], measure.Radius, scale, options.Width,
        options.Height,
        double(image.Covered) / (double(options.Width) * options.Height), image.Box[0], image.Box[1], image.Box[2],
        image.Box[3]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dwtool render: %s\n", e.what());
    return 1;
  }
}

}  // namespace

DWTOOL_COMMAND("render",
               "FILE.y3d OBJECT OUT.png [--size WxH] [--rotate-x DEG] [--scale S] [--time SECONDS] [--fit SIZE] "
               "[--camera NAME]",
               RunRender);
