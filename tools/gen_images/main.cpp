// gen_images OUTDIR [--bold FONT] [--regular FONT]
// Writes the demo's thirteen images into OUTDIR. The fonts default to the DejaVu faces
// where the build found them; the same fonts give the same bytes.
#include "tools/gen_images/gen_images.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: gen_images OUTDIR [--bold FONT.ttf] [--regular FONT.ttf]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  gen::Output out;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--bold") == 0 && hasValue) {
      out.BoldFont = argv[++i];
    } else if (std::strcmp(argv[i], "--regular") == 0 && hasValue) {
      out.RegularFont = argv[++i];
    } else if (argv[i][0] != '-' && out.Dir.empty()) {
      out.Dir = argv[i];
    } else {
      return Usage();
    }
  }
  if (out.Dir.empty()) return Usage();

  using Writer = bool (*)(const gen::Output&, std::string&);
  const Writer writers[] = {gen::WriteGlowImages, gen::WriteChromeImage, gen::WriteBeachImages,
                            gen::WritePalmImages, gen::WriteHulaImages,  gen::WriteTextImages};
  try {
    for (Writer write : writers) {
      std::string error;
      if (!write(out, error)) {
        std::fprintf(stderr, "gen_images: %s\n", error.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_images: %s\n", e.what());
    return 1;
  }
  return 0;
}
