// The generated scene files in ${DUSKWAVE_DATA}: each loads with the scene loader,
// builds the object its part asks for, holds sound geometry (unit normals, windings
// that agree with them, counts the paint paths can take), is the size its part
// needs, and, painted the way its part paints it, shows in the middle of the view,
// upright and facing the viewer. Also: the generator reproduces the files byte for
// byte, and `dwtool render` paints them.
//
// Loading reads light chunks, which make GL calls, so the suite runs on a real
// headless context.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "formats/loader.h"
#include "platform/gl_api.h"
#include "platform/image_decode.h"
#include "scene/scene.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/test_data.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kViewWidth = 320, kViewHeight = 240;
constexpr int kTriangleLimit = 50000;
const char* const kGeneratedFiles[] = {"presents.y3d", "an.y3d", "OpenGL.y3d",
                                       "Trumpet.y3d",  "trumpet.y3d", "boj.y3d"};


// ---- what a painted frame shows -------------------------------------------------------

// The covered (non-background) pixels of a frame, rows counted from the top.
struct TSilhouette {
  int Width = 0, Height = 0;
  std::vector<bool> Covered;
  int Left = -1, Top = -1, Right = -1, Bottom = -1;
  long long Count = 0;
  double CentreX = 0, CentreY = 0;  // centroid of the covered pixels

  bool At(int x, int y) const { return Covered[size_t(y) * Width + x]; }
  int BoxWidth() const { return Right - Left + 1; }
  int BoxHeight() const { return Bottom - Top + 1; }
  int RowCount(int y) const {
    int n = 0;
    for (int x = 0; x < Width; ++x) n += At(x, y);
    return n;
  }
  // The row covering the most pixels (the first of equals, from the top).
  int WidestRow() const {
    int best = Top;
    for (int y = Top; y <= Bottom; ++y)
      if (RowCount(y) > RowCount(best)) best = y;
    return best;
  }
  // Mean x of the covered pixels of the lowest `rows` rows, as a share of the box
  // width from its left edge.
  double BottomRowsX(int rows) const {
    double sum = 0;
    long long n = 0;
    for (int y = Bottom - rows + 1; y <= Bottom; ++y)
      for (int x = Left; x <= Right; ++x)
        if (At(x, y)) sum += x, ++n;
    return (sum / double(n) - Left) / BoxWidth();
  }
};

TSilhouette Silhouette(const HeadlessGl& ctx, uint32_t background) {
  TSilhouette s;
  s.Width = kViewWidth;
  s.Height = kViewHeight;
  s.Covered.assign(size_t(s.Width) * s.Height, false);
  std::vector<uint8_t> rgba = ctx.ReadPixels(0, 0, s.Width, s.Height);
  for (int row = 0; row < s.Height; ++row) {
    int y = s.Height - 1 - row;  // GL gives the bottom row first
    for (int x = 0; x < s.Width; ++x) {
      const uint8_t* p = &rgba[(size_t(row) * s.Width + x) * 4];
      uint32_t rgb = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8;
      if (rgb == (background & 0xFFFFFF00u)) continue;
      s.Covered[size_t(y) * s.Width + x] = true;
      ++s.Count;
      s.CentreX += x;
      s.CentreY += y;
      if (s.Count == 1) s.Left = s.Right = x, s.Top = s.Bottom = y;
      s.Left = std::min(s.Left, x), s.Right = std::max(s.Right, x);
      s.Top = std::min(s.Top, y), s.Bottom = std::max(s.Bottom, y);
    }
  }
  if (s.Count > 0) s.CentreX /= double(s.Count), s.CentreY /= double(s.Count);
  return s;
}

// ---- the cases --------------------------------------------------------------------------

// How the model's part places it (after the runner's camera: 60 degrees, 40 units
// back), how big it must be, and what the picture must show for it to be upright and
// facing the viewer. The orientation checks were set from frames looked at by eye.
struct TModelCase {
  const char* Name;
  const char* File;
  const char* Object;
  bool CarriesCameraAndLight;
  float OffsetZ, RotateX, Scale;
  int LongAxis;                    // 0 x, 1 y, 2 z: the model's longest extent
  float MinLength, MaxLength;      // that extent after Scale, in view units
  void (*CheckOrientation)(const TSilhouette&);
};

// Lettering reads along x with the "p" descender hanging below the line: the lowest
// rows sit under the "p" (left in "presents", second letter in "OpenGL"). Upside down
// they would be at the top; seen from behind (mirrored), at the other end.
void PresentsReadsUpright(const TSilhouette& s) {
  EXPECT_GT(s.BoxWidth(), 4 * s.BoxHeight());
  EXPECT_LT(s.BottomRowsX(3), 0.15) << "the descender of the leading \"p\" should be bottom left";
}
void OpenGlReadsUpright(const TSilhouette& s) {
  EXPECT_GT(s.BoxWidth(), 3 * s.BoxHeight());
  double x = s.BottomRowsX(3);
  EXPECT_GT(x, 0.15) << "the lowest rows should be the \"p\", the second letter";
  EXPECT_LT(x, 0.45) << "the lowest rows should be the \"p\", the second letter";
}
void AnIsAWord(const TSilhouette& s) { EXPECT_GT(s.BoxWidth(), 2 * s.BoxHeight()); }
// The trumpet points its bell at the viewer, raised a little, valves up: from the
// front the bell is a disc at the top of the picture with the valve casings and slides
// peeking out below it. Upside down they would peek out above; turned round, the far,
// small bell would sit low behind the mouthpiece.
void TrumpetBellFacesTheViewer(const TSilhouette& s) {
  int widest = s.WidestRow();
  EXPECT_LT(widest - s.Top, (s.Bottom - s.Top) / 2) << "the bell should be the top of the picture";
  double disc = double(s.RowCount(widest)) / s.BoxHeight();
  EXPECT_GT(disc, 0.6) << "seen bell-on, the bell's disc is nearly as wide as the whole picture is tall";
  EXPECT_LT(disc, 1.0);
}
// The buoy floats upright: tall and thin, its heavy hull below the middle of the box.
void BuoyStandsUpright(const TSilhouette& s) {
  EXPECT_GT(s.BoxHeight(), 2 * s.BoxWidth());
  EXPECT_GT(s.CentreY, (s.Top + s.Bottom) / 2.0) << "the hull should be in the lower half";
}

const TModelCase kModels[] = {
    {"presents", "presents.y3d", "Text01", true, -100, -90, 1, 0, 60, 100, PresentsReadsUpright},
    {"an", "an.y3d", "Text01", true, -100, -90, 1, 0, 10, 100, AnIsAWord},
    {"OpenGL", "OpenGL.y3d", "Text01", true, -100, -90, 1, 0, 50, 100, OpenGlReadsUpright},
    {"TrumpetOfTheTrumpets", "Trumpet.y3d", "trumpet", false, 0, -100, 0.2f, 1, 20, 30,
     TrumpetBellFacesTheViewer},
    {"TrumpetOfThePalms", "trumpet.y3d", "Trumpet", false, 0, -100, 0.2f, 1, 20, 30,
     TrumpetBellFacesTheViewer},
    {"Buoy", "boj.y3d", "obj", false, 0, -90, 1, 2, 20, 40, BuoyStandsUpright},
};

void PrintTo(const TModelCase& c, std::ostream* out) { *out << c.Name; }

class GeneratedModel : public SharedHeadlessGl<kViewWidth, kViewHeight, ::testing::TestWithParam<TModelCase>> {
 protected:
  void SetUp() override {
    SharedHeadlessGl::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(TestDataDir().empty()) << "DUSKWAVE_DATA names no folder";
    path_ = fs::path(TestDataDir()) / GetParam().File;
    ASSERT_TRUE(fs::exists(path_)) << path_ << " is missing: build the assets target first";
    loader_.RegisterStandardChunks();
    loader_.LoadFromFile(path_.string());
    object_ = loader_.BuildObject(GetParam().Object);
    CollectMeshes(*object_);
  }

  void CollectMeshes(const TgrTree& node) {
    for (const TgrNodePtr& child : node.Children()) {
      if (child->IsA(TgrClassOf<TgrPrimitive>())) meshes_.push_back(std::static_pointer_cast<TgrPrimitive>(child));
      CollectMeshes(*child);
    }
  }

  // Paints the object as its part does: the runner's camera, the part's offset,
  // rotation and scale, one light along +z. Returns the background colour.
  uint32_t Paint() {
    const TModelCase& c = GetParam();
    gl->Viewport(0, 0, kViewWidth, kViewHeight);
    gl->ClearColor(17 / 255.0f, 33 / 255.0f, 204 / 255.0f, 0);
    gl->Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    uint32_t background = context_->Pixel(0, 0);
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadIdentity();
    gl->gluPerspective(60, double(kViewWidth) / kViewHeight, 1, 1000);
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadIdentity();
    gl->Translatef(0, 0, -40);
    gl->Enable(GL_DEPTH_TEST);
    gl->Enable(GL_LIGHTING);
    TgrLight light;
    light.SetPosition({0, 0, 100, 0});
    light.Action();
    gl->Translatef(0, 0, c.OffsetZ);
    gl->Rotatef(c.RotateX, 1, 0, 0);
    gl->Scalef(c.Scale, c.Scale, c.Scale);
    object_->Action();
    gl->Disable(GL_LIGHTING);
    gl->Disable(GL_DEPTH_TEST);
    return background;
  }

  fs::path path_;
  TgrLoader loader_;
  std::shared_ptr<TgrTree> object_;
  std::vector<std::shared_ptr<TgrPrimitive>> meshes_;
};

TEST_P(GeneratedModel, BuildsTheObjectItsPartAsksFor) {
  ASSERT_FALSE(meshes_.empty()) << path_ << " has no mesh named " << GetParam().Object;
  EXPECT_NE(object_->FindByName<TgrPrimitive>(GetParam().Object), nullptr);
  for (const auto& mesh : meshes_) {
    EXPECT_EQ(mesh->Format() & (vfPosition3 | vfNormal), vfPosition3 | vfNormal);
    EXPECT_EQ(mesh->PaintPath(), ppMaterialFaces) << "face groups with the file's materials";
    ASSERT_GT(mesh->FaceCount(), 0);
    long long triangles = 0;
    for (const TgrFaceGroup& g : mesh->Faces) {
      EXPECT_EQ(g.Mode, GL_TRIANGLES);
      EXPECT_EQ(g.IndexCount % 3, 0);
      EXPECT_GE(g.MaterialIndex, 0);
      EXPECT_LT(g.MaterialIndex, loader_.MaterialList->Count()) << "a face group names a missing material";
      triangles += g.IndexCount / 3;
    }
    EXPECT_GT(triangles, 0);
    EXPECT_LT(triangles, kTriangleLimit);
    EXPECT_EQ(triangles * 3, mesh->IndexCount()) << "every index belongs to a face group";
  }
}

TEST_P(GeneratedModel, NormalsAreUnitAndWindingsAgreeWithThem) {
  ASSERT_FALSE(meshes_.empty());
  for (const auto& mesh : meshes_) {
    for (int32_t i = 0; i < mesh->VertexCount(); ++i) {
      const float* n = mesh->NormalPtr(i);
      ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-4) << "vertex " << i;
    }
    // Counter-clockwise seen from where the normals point: culling and two-sided
    // lighting then agree with the shading.
    int against = 0;
    for (int32_t t = 0; t + 2 < mesh->IndexCount(); t += 3) {
      const float *a = mesh->VertexPtr(mesh->Indexes[t]), *b = mesh->VertexPtr(mesh->Indexes[t + 1]),
                  *c = mesh->VertexPtr(mesh->Indexes[t + 2]);
      double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      double face[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      double dot = 0;
      for (int k = 0; k < 3; ++k)
        for (int32_t corner : {mesh->Indexes[t], mesh->Indexes[t + 1], mesh->Indexes[t + 2]})
          dot += face[k] * mesh->NormalPtr(corner)[k];
      against += dot <= 0;
    }
    EXPECT_EQ(against, 0) << "triangles wound against their normals";
  }
}

TEST_P(GeneratedModel, IsTheSizeItsPartNeeds) {
  const TModelCase& c = GetParam();
  ASSERT_FALSE(meshes_.empty());
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  for (const auto& mesh : meshes_)
    for (int32_t i = 0; i < mesh->VertexCount(); ++i)
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], mesh->VertexPtr(i)[k]);
        high[k] = std::max(high[k], mesh->VertexPtr(i)[k]);
      }
  for (int k = 0; k < 3; ++k)
    EXPECT_LE(high[k] - low[k], high[c.LongAxis] - low[c.LongAxis]) << "axis " << k << " is longer";
  float length = (high[c.LongAxis] - low[c.LongAxis]) * c.Scale;
  EXPECT_GE(length, c.MinLength);
  EXPECT_LE(length, c.MaxLength);
  // Built round the origin, so the part's rotations turn it in place.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR((high[k] + low[k]) / 2, 0, 0.05 * (high[c.LongAxis] - low[c.LongAxis]));
}

TEST_P(GeneratedModel, ShowsUprightFacingTheViewer) {
  ASSERT_FALSE(meshes_.empty());
  uint32_t background = Paint();
  TSilhouette s = Silhouette(*context_, background);
  ASSERT_GT(s.Count, 0) << "nothing was painted";
  EXPECT_LE(s.Left, kViewWidth / 2);
  EXPECT_GE(s.Right, kViewWidth / 2);
  EXPECT_LE(s.Top, kViewHeight / 2);
  EXPECT_GE(s.Bottom, kViewHeight / 2);
  EXPECT_GT(s.Left, 0) << "clipped at the edge of the view";
  EXPECT_LT(s.Right, kViewWidth - 1) << "clipped at the edge of the view";
  EXPECT_GT(s.Top, 0) << "clipped at the edge of the view";
  EXPECT_LT(s.Bottom, kViewHeight - 1) << "clipped at the edge of the view";
  GetParam().CheckOrientation(s);
}

// The lettering files also carry a camera and a light, so real content takes the
// loader through those chunks.
class LetteringFile : public GeneratedModel {};

TEST_P(LetteringFile, CarriesACameraAndALight) {
  std::vector<TgrViewPort*> cameras;
  for (const TgrNodePtr& node : loader_.Meshes->Children())
    if (node->IsA(TgrClassOf<TgrViewPort>())) cameras.push_back(static_cast<TgrViewPort*>(node.get()));
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_NEAR(cameras[0]->FovY, 60, 1e-3) << "the runner's field of view";
  EXPECT_FLOAT_EQ(cameras[0]->ZNear, 1);
  EXPECT_FLOAT_EQ(cameras[0]->ZFar, 1000);
  ASSERT_EQ(loader_.Lights->Count(), 1);
  auto* light = static_cast<TgrLight*>(loader_.Lights->Child(0));
  EXPECT_EQ(light->Position.w, 0) << "directional";
  EXPECT_GT(light->Diffuse.r, 0.5f);
}

std::vector<TModelCase> LetteringCases() {
  std::vector<TModelCase> cases;
  for (const TModelCase& c : kModels)
    if (c.CarriesCameraAndLight) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, GeneratedModel, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(Files, LetteringFile, ::testing::ValuesIn(LetteringCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- the programs -----------------------------------------------------------------------

// A program built next to the data folder (tools/<name>/<name> in the build tree).
fs::path BuiltProgram(const std::string& name) {
  return fs::path(TestDataDir()).parent_path() / "tools" / name / name;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a command line; returns its exit code and its standard output (with the
// error output too when `withErrors`).
int RunCommand(const std::string& command, std::string* output = nullptr, bool withErrors = false) {
  FILE* pipe = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!pipe) return -1;
  char buffer[512];
  std::string text;
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ModelGenerator, ReproducesTheFilesByteForByte) {
  fs::path generator = BuiltProgram("gen_models");
  if (!fs::exists(generator)) GTEST_SKIP() << generator << " is not built";
  const TTempDir scratch("dw_models");
  ASSERT_FALSE(scratch.Path().empty());
  ASSERT_EQ(RunCommand(Quoted(generator.string()) + " " + Quoted(scratch.Path().string())), 0);
  for (const char* file : kGeneratedFiles) {
    std::vector<uint8_t> fresh = ReadFileBytes(scratch.Path() / file);
    EXPECT_FALSE(fresh.empty()) << file;
    EXPECT_TRUE(fresh == ReadFileBytes(fs::path(TestDataDir()) / file)) << file << " differs from the last build's";
  }
}

TEST(ModelGenerator, NamesTheFolderItCannotWriteTo) {
  fs::path generator = BuiltProgram("gen_models");
  if (!fs::exists(generator)) GTEST_SKIP() << generator << " is not built";
  std::string text;
  EXPECT_EQ(RunCommand(Quoted(generator.string()) + " /nonexistent/folder", &text, true), 1);
  EXPECT_NE(text.find("/nonexistent/folder/presents.y3d"), std::string::npos) << text;
}

struct TRenderCase {
  const char* Name;
  std::vector<std::string> Args;  // after "render"; $DATA and $OUT are replaced
  int ExitCode;
  bool WritesPicture;
};

void PrintTo(const TRenderCase& c, std::ostream* out) { *out << c.Name; }

class DwtoolRender : public ::testing::TestWithParam<TRenderCase> {};

TEST_P(DwtoolRender, PaintsModelsAndRefusesBadRequests) {
  fs::path dwtool = BuiltProgram("dwtool");
  if (!fs::exists(dwtool)) GTEST_SKIP() << dwtool << " is not built";
  const TTempDir scratch("dw_models");
  fs::path out = scratch.Path() / "frame.png";
  std::string command = Quoted(dwtool.string()) + " render";
  for (std::string arg : GetParam().Args) {
    if (arg.starts_with("$DATA/")) arg = (fs::path(TestDataDir()) / arg.substr(6)).string();
    if (arg == "$OUT") arg = out.string();
    command += " " + Quoted(arg);
  }
  std::string report;
  EXPECT_EQ(RunCommand(command, &report), GetParam().ExitCode) << command;
  EXPECT_EQ(fs::exists(out), GetParam().WritesPicture);
  if (!GetParam().WritesPicture) return;

  EXPECT_NE(report.find("\"Triangles\": "), std::string::npos) << report;
  std::vector<uint8_t> png = ReadFileBytes(out);
  ImageData image;
  std::string error;
  ASSERT_TRUE(ImageDecode(png.data(), png.size(), image, error)) << error;
  EXPECT_EQ(image.Width, 160);
  EXPECT_EQ(image.Height, 120);
  ASSERT_EQ(image.BitsPerPixel, 24);
  // The corner shows the clear colour (B, G, R as decoded), the centre the model.
  const uint8_t* corner = &image.Scanlines[0];
  const uint8_t* centre = &image.Scanlines[(size_t(60) * 160 + 80) * 3];
  EXPECT_EQ(corner[0], 204);
  EXPECT_EQ(corner[2], 17);
  EXPECT_FALSE(centre[0] == corner[0] && centre[1] == corner[1] && centre[2] == corner[2]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DwtoolRender,
    ::testing::Values(
        TRenderCase{"Trumpet", {"$DATA/Trumpet.y3d", "trumpet", "$OUT", "--size", "160x120", "--rotate-x", "-100"}, 0, true},
        TRenderCase{"Buoy", {"$DATA/boj.y3d", "obj", "$OUT", "--size", "160x120"}, 0, true},
        TRenderCase{"ObjectNamesAreCaseSensitive", {"$DATA/Trumpet.y3d", "Trumpet", "$OUT"}, 1, false},
        TRenderCase{"MissingFile", {"$DATA/missing.y3d", "obj", "$OUT"}, 1, false},
        TRenderCase{"BadSize", {"$DATA/boj.y3d", "obj", "$OUT", "--size", "0x5"}, 2, false},
        TRenderCase{"MissingArguments", {"$DATA/boj.y3d", "obj"}, 2, false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
