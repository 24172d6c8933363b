// dwtool import, then dwtool render with its defaults: a model comes in standing the way
// its own tool shows it, facing the viewer, framed by the bounds of the pose shown, and
// its pictures the right way up. Models from Debian's assimp-testmodels where
// installed, and small ones made here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_decode.h"
#include "platform/image_encode.h"
#include "tests/import/dwtool_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kModels = "/usr/share/assimp/models";

// The picture's size and the covered pixels' bounds and share, from dwtool render's report.
struct TRendered {
  int Width = 0, Height = 0;
  int Left = -1, Top = -1, Right = -1, Bottom = -1;
  double Covered = 0;
};

bool ParseRender(const std::string& json, TRendered& r) {
  const size_t size = json.find("\"Width\": "), box = json.find("\"Box\": ["), covered = json.find("\"Covered\": ");
  return size != std::string::npos && box != std::string::npos && covered != std::string::npos &&
         std::sscanf(json.c_str() + size, "\"Width\": %d, \"Height\": %d", &r.Width, &r.Height) == 2 &&
         std::sscanf(json.c_str() + box + 8, "%d, %d, %d, %d", &r.Left, &r.Top, &r.Right, &r.Bottom) == 4 &&
         std::sscanf(json.c_str() + covered + 11, "%lf", &r.Covered) == 1;
}

// A y-up glTF made from the format's description: a triangle 0.2 wide and 2 tall,
// facing +z (glTF's front), its positions in a .bin beside it.
void WriteTallGltf(const fs::path& folder) {
  const float positions[9] = {-0.1f, 0, 0, 0.1f, 0, 0, 0, 2, 0};
  std::ofstream(folder / "tall.bin", std::ios::binary).write(reinterpret_cast<const char*>(positions), sizeof positions);
  std::ofstream(folder / "tall.gltf")
      << R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                 "min": [-0.1, 0, 0], "max": [0.1, 2, 0]}],
  "bufferViews": [{"buffer": 0, "byteLength": 36}],
  "buffers": [{"byteLength": 36, "uri": "tall.bin"}]})";
}

struct TUprightCase {
  const char* File;         // under kModels, or made here ("made/...")
  std::vector<std::string> RenderOptions;
  const char* Up;           // what the import reports as the model's up
  double MinTallness;       // least height / width of the covered box; 0: not checked
  double MinHeightShare;    // least share of the picture's height the model spans
};

TEST(ImportRender, ModelsComeInStandingAndFramedByThePoseShown) {
  const TTempDir dir("dw_import_render");
  fs::create_directories(dir.Path() / "made");
  WriteTallGltf(dir.Path() / "made");
  const std::vector<TUprightCase> cases = {
      {"made/tall.gltf", {}, "+y", 4, 0.6},
      // Without --time the first pose: the figure stands, not a heap of limbs at its feet.
      {"ASE/MotionCaptureROM.ase", {}, "+y", 1, 0.6},
      {"ASE/MotionCaptureROM.ase", {"--time", "0"}, "+y", 1, 0.6},
      {"B3D/WusonBlitz.b3d", {}, "+y", 1.5, 0.35},
      {"LWO/LWO2/uvtest.lwo", {}, "+y", 0, 0.5},  // a flat plane, seen face on
      {"BLEND/HUMAN.blend", {}, "+z", 2, 0.6},
      {"FBX/maxPbrMaterial_metalRough.fbx", {}, "+y", 0, 0.4},
      // 64 nested boxes, each 1 wide, in a row 120 long away from the viewer (the file is
      // z-up and the row runs along y): seen from above it spans the picture.
      {"Collada/anims_with_full_rotations_between_keys.DAE", {"--rotate-x", "0", "--size", "320x240"}, "+y", 8, 0.6},
  };
  for (const TUprightCase& c : cases) {
    SCOPED_TRACE(c.File);
    const bool made = std::string(c.File).starts_with("made/");
    const fs::path in = made ? dir.Path() / c.File : kModels / c.File;
    if (!fs::exists(in)) continue;  // assimp-testmodels is not installed, or lacks it
    const fs::path scene = dir.Path() / "model.y3d", picture = dir.Path() / "model.png";
    TToolRun import = RunDwtool({"import", in.string(), scene.string(), "--object", "M", "--json"}, dir.Path());
    ASSERT_EQ(import.ExitCode, 0) << import.Err;
    EXPECT_NE(import.Out.find(std::string("\"Up\": \"") + c.Up + "\""), std::string::npos) << import.Out;
    std::vector<std::string> args = {"render", scene.string(), "M", picture.string(), "--size", "160x120"};
    args.insert(args.end(), c.RenderOptions.begin(), c.RenderOptions.end());
    TToolRun render = RunDwtool(args, dir.Path());
    ASSERT_EQ(render.ExitCode, 0) << render.Err;
    TRendered r;
    ASSERT_TRUE(ParseRender(render.Out, r)) << render.Out;
    ASSERT_GT(r.Covered, 0) << render.Out;
    const double width = r.Right - r.Left + 1, height = r.Bottom - r.Top + 1;
    if (c.MinTallness > 0) {
      EXPECT_GE(height / width, c.MinTallness) << render.Out;
    }
    EXPECT_GE(height / r.Height, c.MinHeightShare) << render.Out;
    // The bounds' centre is the picture's: within a few pixels (perspective shifts it).
    EXPECT_NEAR((r.Left + r.Right) / 2.0, r.Width / 2.0, 0.06 * r.Width) << render.Out;
    EXPECT_NEAR((r.Top + r.Bottom) / 2.0, r.Height / 2.0, 0.06 * r.Height) << render.Out;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.Path()))
      if (e.path().filename() != "made") fs::remove_all(e.path());
  }
}

// A quad facing the viewer with a picture of four colours, each corner's texture
// coordinates the corner of the picture they name (v = 0 at its bottom, as OBJ has it):
// the render must show the picture as it is, neither upside down nor mirrored.
TEST(ImportRender, PicturesComeOutTheRightWayUp) {
  const TTempDir dir("dw_import_render");
  std::ofstream(dir.Path() / "quad.obj") << "mtllib quad.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl m\nf 1/1/1 2/2/1 3/3/1 4/4/1\n";
  std::ofstream(dir.Path() / "quad.mtl") << "newmtl m\nKd 1 1 1\nmap_Kd corners.png\n";
  // Top row red, green; bottom row blue, white (PNG rows are top first).
  const uint8_t corners[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::string error;
  ASSERT_TRUE(ImageWritePng((dir.Path() / "corners.png").string(), 2, 2, 3, corners, error)) << error;
  const fs::path scene = dir.Path() / "out" / "quad.y3d", picture = dir.Path() / "quad.png";
  fs::create_directories(scene.parent_path());
  ASSERT_EQ(RunDwtool({"import", (dir.Path() / "quad.obj").string(), scene.string()}, dir.Path()).ExitCode, 0);
  TToolRun render = RunDwtool({"render", scene.string(), "quad", picture.string(), "--size", "160x120"}, dir.Path());
  ASSERT_EQ(render.ExitCode, 0) << render.Err;
  TRendered r;
  ASSERT_TRUE(ParseRender(render.Out, r)) << render.Out;
  const std::string bytes = SlurpFile(picture);
  ImageData image;
  ASSERT_TRUE(ImageDecode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error)) << error;
  struct TCorner {
    const char* Where;
    double X, Y;      // share of the covered box, from its top left
    uint8_t Rgb[3];
  } expected[] = {{"top left", 0.25, 0.25, {255, 0, 0}},
                  {"top right", 0.75, 0.25, {0, 255, 0}},
                  {"bottom left", 0.25, 0.75, {0, 0, 255}},
                  {"bottom right", 0.75, 0.75, {255, 255, 255}}};
  for (const TCorner& c : expected) {
    const int x = r.Left + int(c.X * (r.Right - r.Left)), y = r.Top + int(c.Y * (r.Bottom - r.Top));
    const uint8_t* bgr = &image.Scanlines[(size_t(y) * size_t(image.Width) + size_t(x)) * 3];
    for (int k = 0; k < 3; ++k)  // lit head-on: the picture's colours, a little darker at most
      EXPECT_NEAR(bgr[2 - k], c.Rgb[k], 60) << c.Where << ", channel " << k;
  }
}

// --fit sizes a model as a model part's `fit` does (the largest side of its first pose's
// bounds, centred at the origin, under the demo's camera): three models whose own sizes
// lie two orders of magnitude apart cover about the same part of the picture.
TEST(ImportRender, FitGivesModelsOfVeryDifferentSizesTheSameCoverage) {
  const TTempDir dir("dw_import_fit");
  struct TFitCase {
    const char* File;
    const char* Object;
  } cases[] = {{"glTF2/BoxTextured-glTF/BoxTextured.gltf", "BoxTextured"},
               {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", "2CylinderEngine"},
               {"Collada/duck.dae", "duck"}};
  // 20 units at the origin, 40 from the eye, in a 60° view of 480 pixels: 208 pixels.
  const double expected = 20 / (2 * 40 * std::tan(M_PI / 6)) * 480;
  for (const TFitCase& c : cases) {
    if (!fs::exists(kModels / c.File)) GTEST_SKIP() << "assimp-testmodels is not installed";
    const fs::path scene = dir.Path() / (std::string(c.Object) + ".y3d"), picture = dir.Path() / "fit.png";
    ASSERT_EQ(RunDwtool({"import", (kModels / c.File).string(), scene.string()}, dir.Path()).ExitCode, 0) << c.File;
    TRendered own, fitted;
    TToolRun render = RunDwtool({"render", scene.string(), c.Object, picture.string(), "--scale", "1"}, dir.Path());
    ASSERT_TRUE(ParseRender(render.Out, own)) << render.Out << render.Err;
    render = RunDwtool({"render", scene.string(), c.Object, picture.string(), "--fit", "20"}, dir.Path());
    ASSERT_TRUE(ParseRender(render.Out, fitted)) << render.Out << render.Err;
    const double span = std::max(fitted.Right - fitted.Left, fitted.Bottom - fitted.Top) + 1;
    // The nearer half of a deep model looks larger than its middle: up to a third more.
    EXPECT_GT(span, 0.6 * expected) << c.File << ": " << render.Out;
    EXPECT_LT(span, 1.4 * expected) << c.File << ": " << render.Out;
    EXPECT_NEAR((fitted.Left + fitted.Right) / 2.0, 320, 40) << c.File << ": centred";
    EXPECT_NE(own.Covered, fitted.Covered) << c.File << ": --scale 1 shows the file's own size";
  }
  TToolRun missing = RunDwtool({"render", (dir.Path() / "duck.y3d").string(), "duck", (dir.Path() / "x.png").string(),
                                "--camera", "nose"},
                               dir.Path());
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Err.find("has no camera \"nose\" (cameras: \""), std::string::npos) << missing.Err;
  TToolRun through = RunDwtool({"render", (dir.Path() / "duck.y3d").string(), "duck", (dir.Path() / "x.png").string(),
                                "--camera", "1"},
                               dir.Path());
  EXPECT_EQ(through.ExitCode, 0) << through.Err;
  TRendered seen;
  ASSERT_TRUE(ParseRender(through.Out, seen)) << through.Out;
  // The file's camera stands back from the duck and looks at it: small, in the middle.
  EXPECT_GT(seen.Covered, 0.002) << through.Out;
  EXPECT_NEAR((seen.Left + seen.Right) / 2.0, 320, 64) << through.Out;
  EXPECT_NEAR((seen.Top + seen.Bottom) / 2.0, 240, 48) << through.Out;
}

}  // namespace
