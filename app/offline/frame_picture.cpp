#include "app/offline/frame_picture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/gl_api.h"
#include "platform/image_encode.h"

namespace fs = std::filesystem;

// Read straight into `rgb` (kept between frames by the caller) and turned upright in
// place: a run that takes every frame allocates nothing per frame.
void ReadFrameRgb(int width, int height, std::vector<uint8_t>& rgb, int left, int bottom) {
  const size_t row = static_cast<size_t>(width) * 3;
  rgb.resize(row * static_cast<size_t>(height));
  GLint packAlignment = 4;
  gl->GetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->ReadPixels(left, bottom, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  gl->PixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  for (int upper = 0, lower = height - 1; upper < lower; ++upper, --lower) {
    const auto upperRow = rgb.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(upper));
    std::swap_ranges(upperRow, upperRow + static_cast<ptrdiff_t>(row),
                     rgb.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(lower)));
  }
}

void ReadSurfaceRgba(int width, int height, std::vector<uint8_t>& rgba) {
  rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  gl->PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  gl->PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl->ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  gl->PopClientAttrib();
}

void DrawSurfaceRgba(int width, int height, const std::vector<uint8_t>& rgba) {
  gl->PushAttrib(GL_ALL_ATTRIB_BITS);
  gl->PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  for (GLenum matrix : {GL_PROJECTION, GL_MODELVIEW}) {
    gl->MatrixMode(matrix);
    gl->PushMatrix();
    gl->LoadIdentity();
  }
  // Every fragment operation that could change a pixel off; texturing on every unit.
  for (GLenum capability : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_BLEND, GL_SCISSOR_TEST, GL_FOG,
                            GL_COLOR_LOGIC_OP, GL_DITHER, GL_LIGHTING})
    gl->Disable(capability);
  GLint activeUnit = GL_TEXTURE0_ARB;
  if (gl->ActiveTextureARB) gl->GetIntegerv(GL_ACTIVE_TEXTURE_ARB, &activeUnit);
  for (GLenum unit = 0; unit < (gl->ActiveTextureARB ? 2u : 1u); ++unit) {
    if (gl->ActiveTextureARB) gl->ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    gl->Disable(GL_TEXTURE_2D);
  }
  if (gl->ActiveTextureARB) gl->ActiveTextureARB(static_cast<GLenum>(activeUnit));
  gl->ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl->Viewport(0, 0, width, height);
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl->RasterPos2i(-1, -1);  // the bottom-left corner of the surface
  gl->DrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  gl->MatrixMode(GL_PROJECTION);
  gl->PopMatrix();
  gl->MatrixMode(GL_MODELVIEW);
  gl->PopMatrix();
  gl->PopClientAttrib();
  gl->PopAttrib();
}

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
  if (!ec && fs::is_directory(folder, ec)) return true;
  error = "cannot make the " + what + " \"" + folder + "\": " + WhyNoFolder(folder, ec);
  return false;
}

bool WriteScreenshot(const std::string& folder, double seconds, const TViewportRect& picture, std::string& path,
                     std::string& error) {
  const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
  if (!MakeFolder(dir.string(), "screenshot folder", error)) return false;
  path = (dir / ScreenshotFileName(seconds)).string();
  std::vector<uint8_t> rgb;
  ReadFrameRgb(picture.Width, picture.Height, rgb, picture.X, picture.Y);
  return ImageWritePng(path, picture.Width, picture.Height, 3, rgb.data(), error);
}
