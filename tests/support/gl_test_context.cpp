#include "tests/support/gl_test_context.h"

#include "platform/gl_api.h"

std::vector<uint8_t> HeadlessGl::ReadPixels(int x, int y, int width, int height) const {
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  GlDriver().Finish();
  GlDriver().PixelStorei(GL_PACK_ALIGNMENT, 1);
  GlDriver().ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

uint32_t HeadlessGl::Pixel(int x, int y) const {
  std::vector<uint8_t> p = ReadPixels(x, y, 1, 1);
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
