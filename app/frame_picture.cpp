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

std::string ScreenshotFileName(double seconds) {
  char name[48];
  std::snprintf(name, sizeof name, "duskwave-%06.2fs.png", std::max(0.0, seconds));
  return name;
}

bool WriteScreenshot(const std::string& folder, double seconds, int width, int height, std::string& path,
                     std::string& error) {
  const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    error = "cannot make the screenshot folder \"" + dir.string() + "\"" + (ec ? " (" + ec.message() + ")" : "");
    return false;
  }
  path = (dir / ScreenshotFileName(seconds)).string();
  std::vector<uint8_t> rgb;
  ReadFrameRgb(width, height, rgb);
  return ImageWritePng(path, width, height, 3, rgb.data(), error);
}
