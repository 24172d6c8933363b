// dwtool image FILE [--size WxH] [--raw OUT]
//
// Loads FILE exactly as a texture map's LoadFromFile does (content-recognised decode,
// power-of-two or requested size, R-G-B(-A) rows top first) and prints
//   {"Width": W, "Height": H, "BitsPerPixel": B, "GLFormat": F}
// with GLFormat the GL enum as a number. --raw writes Pixels to OUT. A file that
// leaves the map empty prints zeros plus "error" (the decoder's reason) and exits 1.
#include <cstdio>
#include <string>
#include <vector>

#include "device/pixel_size.h"
#include "scene/texture.h"
#include "tools/dwtool/dwtool.h"

namespace {

bool WriteRaw(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = "cannot create " + path;
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0 || !ok) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

int RunImage(const std::vector<std::string>& args) {
  std::string file, rawPath;
  int width = 0, height = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--size" || a == "--raw") {
      if (i + 1 >= args.size()) return DwtoolUsageError("image", a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--raw")
        rawPath = value;
      else if (!ParsePixelSize(value, width, height, /*allowZero=*/true))  // 0 keeps the rounded side
        return DwtoolUsageError("image", "bad size \"" + value + "\" (expected WxH)");
    } else if (a.size() > 1 && a[0] == '-') {
      return DwtoolUsageError("image", "unknown option " + a);
    } else if (file.empty()) {
      file = a;
    } else {
      return DwtoolUsageError("image", "more than one FILE");
    }
  }
  if (file.empty()) return DwtoolUsageError("image", "no FILE given");

  TgrTexMap2d map;
  map.LoadFromFile(file, width, height);
  const bool loaded = !map.Pixels.empty();
  std::printf("{\"Width\": %d, \"Height\": %d, \"BitsPerPixel\": %d, \"GLFormat\": %u", loaded ? map.Width : 0,
              loaded ? map.Height : 0, loaded ? map.BitsPerPixel : 0, loaded ? map.GLFormat : 0u);
  if (!loaded) {
    std::printf(", \"error\": %s}\n", DwtoolJsonString(map.LastLoadError).c_str());
    return 1;
  }
  std::printf("}\n");
  if (!rawPath.empty()) {
    std::string error;
    if (!WriteRaw(rawPath, map.Pixels, error)) {
      std::fprintf(stderr, "dwtool image: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

DWTOOL_COMMAND("image", "FILE [--size WxH] [--raw OUT]", RunImage);
