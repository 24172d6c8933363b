// gen_models: writes the demo's scene files into a folder.
//
//   gen_models [--font DejaVuSans-Bold.ttf] OUTDIR
//
// Without --font it uses the font the build found. The lettering is the one the chrome
// titles build at run time from a maker's text (parts/artwork/lettering.h).
// "presents.y3d", "an.y3d", "OpenGL.y3d": extruded lettering, object "Text01", each
// with a camera and a light. "Trumpet.y3d" (object "trumpet") and "trumpet.y3d"
// (object "Trumpet"): the same trumpet. "boj.y3d": a buoy, object "obj". Every model
// stands in the z-up convention the parts expect (they turn it upright by rotating
// about x). The output depends only on the font: same font, same bytes.
#include <cstdio>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "parts/artwork/lettered_pictures.h"
#include "parts/artwork/lettering.h"
#include "parts/artwork/model_file.h"
#include "platform/font.h"
#include "tools/gen_models/instruments.h"

namespace {

using namespace art;
using namespace gm;

TModelMaterial Material(const std::string& name, std::initializer_list<float> diffuse, float ambient,
                        float specular, float shininess) {
  TModelMaterial m;
  m.Name = name;
  auto d = diffuse.begin();
  for (int i = 0; i < 3; ++i) {
    m.Diffuse[i] = d[i];
    m.Ambient[i] = d[i] * ambient;
    m.Specular[i] = specular;
  }
  m.Shininess = shininess;
  return m;
}

TModelFile Trumpet(const std::string& objectName) {
  TModelFile file;
  file.ObjectName = objectName;
  file.Mesh = BuildTrumpet();
  file.Materials.resize(3);
  file.Materials[TrumpetBrass] = Material("Brass", {0.92f, 0.74f, 0.36f}, 0.3f, 1.0f, 0.5f);
  file.Materials[TrumpetSilver] = Material("Silver", {0.82f, 0.83f, 0.86f}, 0.3f, 1.0f, 0.6f);
  file.Materials[TrumpetPearl] = Material("Pearl", {0.96f, 0.94f, 0.88f}, 0.4f, 0.6f, 0.3f);
  // Seen into the bell and into open tube ends, back faces show; light them alike.
  for (TModelMaterial& m : file.Materials) m.TwoSided = true;
  return file;
}

TModelFile Buoy() {
  TModelFile file;
  file.ObjectName = "obj";
  file.Mesh = BuildBuoy();
  file.Materials.resize(5);
  file.Materials[BuoyRed] = Material("RedPaint", {0.75f, 0.1f, 0.08f}, 0.3f, 0.4f, 0.2f);
  file.Materials[BuoyWhite] = Material("WhitePaint", {0.9f, 0.9f, 0.9f}, 0.3f, 0.4f, 0.2f);
  file.Materials[BuoyMetal] = Material("Metal", {0.45f, 0.47f, 0.5f}, 0.3f, 0.8f, 0.5f);
  file.Materials[BuoyLamp] = Material("Lamp", {1.0f, 0.85f, 0.2f}, 0.3f, 0.9f, 0.6f);
  file.Materials[BuoyLamp].Emission[0] = 0.3f;
  file.Materials[BuoyLamp].Emission[1] = 0.25f;
  file.Materials[BuoyLamp].Emission[2] = 0.05f;
  file.Materials[BuoyRubber] = Material("Rubber", {0.08f, 0.08f, 0.08f}, 0.5f, 0.2f, 0.1f);
  return file;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error(path + ": cannot write the file");
}

void Write(const std::string& folder, const std::string& fileName, const TModelFile& file) {
  WriteFile(folder + "/" + fileName, EncodeModelFile(file));
  std::printf("%s: object \"%s\", %zu triangles\n", fileName.c_str(), file.ObjectName.c_str(),
              file.Mesh.Triangles().size());
}

int Usage() {
  std::fprintf(stderr, "usage: gen_models [--font FONT.ttf] OUTDIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string font = DefaultBoldFont(), folder;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--font" && i + 1 < argc)
      font = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && folder.empty())
      folder = arg;
    else
      return Usage();
  }
  if (font.empty() || folder.empty()) return Usage();
  try {
    TFontFace face(font);
    Write(folder, "presents.y3d", ChromeLetteringFile(face, "presents"));
    Write(folder, "an.y3d", ChromeLetteringFile(face, "an"));
    Write(folder, "OpenGL.y3d", ChromeLetteringFile(face, "OpenGL"));
    Write(folder, "Trumpet.y3d", Trumpet("trumpet"));
    Write(folder, "trumpet.y3d", Trumpet("Trumpet"));
    Write(folder, "boj.y3d", Buoy());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_models: %s\n", e.what());
    return 1;
  }
  return 0;
}
