// dwtool web-assets: the data folder as the browser build packs it.
//
//   dwtool web-assets DATA_DIR OUT_DIR
//
// The browser build has no PNG or JPEG decoder (no libpng, zlib or libjpeg there), but
// the engine recognises images by content, not by name: every image is decoded here,
// exactly as the native program decodes it, and written under its own name as an
// uncompressed TGA holding the same pixels; the page then shows what the native program
// shows. Scene files, the soundtrack and anything else are copied as they are.
// Prints one JSON object: the files written and how many were images.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/image_decode.h"
#include "platform/image_encode.h"
#include "tools/dwtool/dwtool.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsImageName(const fs::path& file) {
  const std::string ext = file.extension().string();
  for (const char* image : {".png", ".jpg", ".jpeg", ".tga", ".PNG", ".JPG", ".TGA"})
    if (ext == image) return true;
  return false;
}

// The decoded picture (rows top first, B,G,R(,A) or grey) as a TGA of the same pixels.
bool WriteAsTga(const ImageData& image, const fs::path& out, std::string& error) {
  const int channels = image.BitsPerPixel / 8;
  std::vector<uint8_t> rgb(image.Scanlines.size());
  for (size_t i = 0; i + size_t(channels) <= rgb.size(); i += size_t(channels)) {
    for (int c = 0; c < channels; ++c) rgb[i + size_t(c)] = image.Scanlines[i + size_t(c)];
    if (channels >= 3) std::swap(rgb[i], rgb[i + 2]);
  }
  return ImageWriteTga(out.string(), image.Width, image.Height, channels, rgb.data(), false, error);
}

int RunWebAssets(const std::vector<std::string>& args) {
  if (args.size() != 2) return DwtoolUsageError("web-assets", "a data folder and an output folder are needed");
  const fs::path from = args[0], to = args[1];
  std::error_code ec;
  if (!fs::is_directory(from, ec)) {
    std::fprintf(stderr, "dwtool web-assets: %s is no folder\n", from.string().c_str());
    return 1;
  }
  fs::create_directories(to, ec);
  int files = 0, images = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
    if (!entry.is_regular_file()) continue;
    const fs::path out = to / entry.path().filename();
    std::string error;
    if (IsImageName(entry.path())) {
      const std::vector<uint8_t> bytes = ReadAll(entry.path());
      ImageData image;
      if (!ImageDecode(bytes.data(), bytes.size(), image, error) || !WriteAsTga(image, out, error)) {
        std::fprintf(stderr, "dwtool web-assets: %s: %s\n", entry.path().string().c_str(), error.c_str());
        return 1;
      }
      ++images;
    } else if (!fs::copy_file(entry.path(), out, fs::copy_options::overwrite_existing, ec)) {
      std::fprintf(stderr, "dwtool web-assets: cannot copy %s: %s\n", entry.path().string().c_str(),
                   ec.message().c_str());
      return 1;
    }
    ++files;
  }
  std::printf("{\"files\": %d, \"images\": %d}\n", files, images);
  return 0;
}

}  // namespace

DWTOOL_COMMAND("web-assets", "DATA_DIR OUT_DIR  (images re-written as TGA of the same pixels)", RunWebAssets);
