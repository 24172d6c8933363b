#include "app/frame_picture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/gl_api.h"
#include "platform/image_encode.h"

namespace fs = std::filesystem;

// Read straight into `rgb` (kept between frames by the caller) and turned upright in
// place: a run that takes every frame allocates nothing per frame.
void ReadFrameRgb(int width, int height, std::vector<uint8_t>& rgb) {
  const size_t row = static_cast<size_t>(width) * 3;
  rgb.resize(row * static_cast<size_t>(height));
  GLint packAlignment = 4;
  gl->GetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  gl->PixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    const auto topRow = rgb.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(top));
    std::swap_ranges(topRow, topRow + static_cast<ptrdiff_t>(row),
                     rgb.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(bottom)));
  }
}

// The width of 6 counts the point and the decimals: 56.4 becomes 056.40, while 1234.5 simply grows
// to 1234.50. Times that round to the same hundredth share a name.
std::string ScreenshotFileName(double seconds) {
  char name[48];
  std::snprintf(name, sizeof name, "duskwave-%06.2fs.png", std::max(0.0, seconds));
  return name;
}

namespace {

// Why `folder` could not be made: the first part of its path that exists but is not a
// folder, or the system's reason.
std::string WhyNoFolder(const fs::path& folder, const std::error_code& ec) {
  fs::path at;
  for (const fs::path& part : folder) {
    // For a/b/c where b is a file, the walk passes a and stops at a/b, which is the part named in
    // the message.
    at /= part;
    std::error_code ignored;
    if (fs::exists(at, ignored) && !fs::is_directory(at, ignored)) return "\"" + at.string() + "\" is a file, not a folder";
  }
  return ec ? ec.message() : "it is not a folder";
}

}  // namespace

bool MakeFolder(const std::string& folder, const std::string& what, std::string& error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The folder itself is tested because create_directories also returns false when it already
  // exists.
  if (!ec && fs::is_directory(folder, ec)) return true;
  error = "cannot make the " + what + " \"" + folder + "\": " + WhyNoFolder(folder, ec);
  return false;
}

bool WriteScreenshot(const std::string& folder, double seconds, int width, int height, std::string& path,
                     std::string& error) {
  const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
  if (!MakeFolder(dir.string(), "screenshot folder", error)) return false;
  path = (dir / ScreenshotFileName(seconds)).string();
  std::vector<uint8_t> rgb;
  ReadFrameRgb(width, height, rgb);
  return ImageWritePng(path, width, height, 3, rgb.data(), error);
}
