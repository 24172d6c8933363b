#include "parts/sprite_scissor.h"

#include <algorithm>
#include <cmath>

#include "platform/gl_api.h"

TSpriteContent::TSpriteContent(const uint8_t* rgba, int width, int height, int bands)
    : width_(width), height_(height), bands_(bands) {
  if (!rgba || width < 1 || height < 1 || bands < 1 || height % bands != 0) {
    width_ = height_ = bands_ = 0;
    return;
  }
  rowVisible_.assign(size_t(height), 0);
  columnVisible_.assign(size_t(bands) * size_t(width), 0);
  const int bandHeight = height / bands;
  for (int y = 0; y < height; ++y) {
    uint8_t* columns = &columnVisible_[size_t(y / bandHeight) * size_t(width)];
    const uint8_t* row = rgba + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < width; ++x)
      if (row[4 * x + 3] != 0) {
        rowVisible_[size_t(y)] = 1;
        columns[x] = 1;
      }
  }
}

int TSpriteContent::FilterMargin(double ratio, bool mipmapped) {
  // The deepest level the rasteriser may choose: its level of detail is log2 of the
  // ratio, with half a level for how it estimates it, and trilinear filtering reads
  // one level further. A texel of level L averages 2^L of the picture's, and its
  // bilinear taps reach one more of its own on either side.
  int level = 0;
  if (mipmapped && ratio > 0) level = std::clamp(int(std::floor(std::log2(ratio) + 0.5)) + 1, 0, 30);
  return (2 << std::min(level, 20)) + 1;
}

TSpriteContent::TTexels TSpriteContent::Content(int band, int margin) const {
  TTexels none;
  const int bandHeight = BandHeight();
  if (bandHeight == 0 || band < 0 || band >= bands_) return none;
  // Beyond a neighbouring band the columns below are not known: then the whole band.
  if (margin >= bandHeight || margin >= width_) return {0, 0, float(width_), float(bandHeight)};
  const auto wrap = [](int i, int n) { return ((i % n) + n) % n; };
  const int top = band * bandHeight;
  int firstRow = bandHeight + margin, lastRow = -margin - 1;
  for (int y = -margin; y < bandHeight + margin; ++y)
    if (rowVisible_[size_t(wrap(top + y, height_))]) firstRow = std::min(firstRow, y), lastRow = std::max(lastRow, y);
  int firstColumn = width_ + margin, lastColumn = -margin - 1;
  for (int x = -margin; x < width_ + margin; ++x) {
    const size_t column = size_t(wrap(x, width_));
    for (int b : {band - 1, band, band + 1})
      if (columnVisible_[size_t(wrap(b, bands_)) * size_t(width_) + column]) {
        firstColumn = std::min(firstColumn, x), lastColumn = std::max(lastColumn, x);
        break;
      }
  }
  if (lastRow < firstRow || lastColumn < firstColumn) return none;
  return {float(std::max(firstColumn - margin, 0)), float(std::max(firstRow - margin, 0)),
          float(std::min(lastColumn + 1 + margin, width_)), float(std::min(lastRow + 1 + margin, bandHeight))};
}

namespace {

struct TWindowPoint {
  double X = 0, Y = 0;
};

// Where the point (x, y, 0) of the modelview lands in window pixels; false behind the eye.
bool ToWindow(const GLfloat* mvp, const GLint* viewport, double x, double y, TWindowPoint& p) {
  const double cx = mvp[0] * x + mvp[4] * y + mvp[12];
  const double cy = mvp[1] * x + mvp[5] * y + mvp[13];
  const double cw = mvp[3] * x + mvp[7] * y + mvp[15];
  if (!(cw > 0)) return false;
  p.X = viewport[0] + (cx / cw + 1.0) * 0.5 * viewport[2];
  p.Y = viewport[1] + (cy / cw + 1.0) * 0.5 * viewport[3];
  return std::isfinite(p.X) && std::isfinite(p.Y);
}

// The current projection times modelview, and whether a rectangle at z 0 is seen square
// on: x on screen follows x alone, y follows y alone, and the depth of every point of it
// is the same, so its texels map to pixels by one scale per axis.
bool SquareOnView(GLfloat* mvp, GLint* viewport) {
  GLfloat projection[16], modelview[16];
  gl->GetFloatv(GL_PROJECTION_MATRIX, projection);
  gl->GetFloatv(GL_MODELVIEW_MATRIX, modelview);
  gl->GetIntegerv(GL_VIEWPORT, viewport);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += double(projection[4 * k + r]) * modelview[4 * c + k];
      mvp[4 * c + r] = GLfloat(sum);
    }
  return mvp[1] == 0 && mvp[4] == 0 && mvp[3] == 0 && mvp[7] == 0 && viewport[2] > 0 && viewport[3] > 0;
}

}  // namespace

double ViewShareOfRectangle(float halfWidth, float halfHeight) {
  GLfloat mvp[16];
  GLint viewport[4];
  TWindowPoint a, b;
  if (!SquareOnView(mvp, viewport) || !ToWindow(mvp, viewport, -halfWidth, -halfHeight, a) ||
      !ToWindow(mvp, viewport, halfWidth, halfHeight, b))
    return NAN;
  const double left = std::max<double>(std::min(a.X, b.X), viewport[0]);
  const double right = std::min<double>(std::max(a.X, b.X), viewport[0] + viewport[2]);
  const double bottom = std::max<double>(std::min(a.Y, b.Y), viewport[1]);
  const double top = std::min<double>(std::max(a.Y, b.Y), viewport[1] + viewport[3]);
  if (!(left < right && bottom < top)) return 0.0;
  return (right - left) * (top - bottom) / (double(viewport[2]) * double(viewport[3]));
}

std::optional<TSpriteContent::TView> TSpriteContent::View(const TQuad& quad) const {
  const int bandHeight = BandHeight();
  if (bandHeight == 0 || !(quad.HalfWidth > 0) || !(quad.HalfHeight > 0)) return std::nullopt;
  GLfloat mvp[16];
  GLint viewport[4];
  if (!SquareOnView(mvp, viewport)) return std::nullopt;
  TWindowPoint low, high;
  if (!ToWindow(mvp, viewport, -quad.HalfWidth, -quad.HalfHeight, low) ||
      !ToWindow(mvp, viewport, quad.HalfWidth, quad.HalfHeight, high))
    return std::nullopt;
  const double pixelsWide = std::fabs(high.X - low.X), pixelsHigh = std::fabs(high.Y - low.Y);
  if (!(pixelsWide >= 1 && pixelsHigh >= 1)) return std::nullopt;
  const double ratio = std::max(width_ / pixelsWide, bandHeight / pixelsHigh);
  const TTexels texels = Content(quad.Band, FilterMargin(ratio, quad.Mipmapped));
  TView view{.TexelsPerPixel = ratio};
  if (texels.Empty()) return view;
  // The band's columns run along x, its rows from the top (y = HalfHeight) down.
  const auto localX = [&](float column) { return -quad.HalfWidth + 2.0 * quad.HalfWidth * column / width_; };
  const auto localY = [&](float row) { return quad.HalfHeight - 2.0 * quad.HalfHeight * row / bandHeight; };
  TWindowPoint a, b;
  if (!ToWindow(mvp, viewport, localX(texels.X0), localY(texels.Y0), a) ||
      !ToWindow(mvp, viewport, localX(texels.X1), localY(texels.Y1), b))
    return std::nullopt;
  // Two pixels of room for where the rasteriser's interpolation lands.
  constexpr double kRoom = 2;
  const double x0 = std::floor(std::min(a.X, b.X) - kRoom), x1 = std::ceil(std::max(a.X, b.X) + kRoom);
  const double y0 = std::floor(std::min(a.Y, b.Y) - kRoom), y1 = std::ceil(std::max(a.Y, b.Y) + kRoom);
  const double left = std::max<double>(x0, viewport[0]), right = std::min<double>(x1, viewport[0] + viewport[2]);
  const double bottom = std::max<double>(y0, viewport[1]), top = std::min<double>(y1, viewport[1] + viewport[3]);
  if (!(left < right && bottom < top)) return view;
  view.Box = {int(left), int(bottom), int(right - left), int(top - bottom)};
  view.WidthShare = (right - left) / viewport[2];
  view.HeightShare = (top - bottom) / viewport[3];
  return view;
}

TScissorState LimitScissor(const std::optional<std::array<int, 4>>& box) {
  TScissorState state;
  if (!box) return state;
  state.Changed = true;
  state.Enabled = gl->IsEnabled(GL_SCISSOR_TEST);
  gl->GetIntegerv(GL_SCISSOR_BOX, state.Box);
  int left = (*box)[0], bottom = (*box)[1], right = left + (*box)[2], top = bottom + (*box)[3];
  if (state.Enabled) {
    left = std::max(left, int(state.Box[0]));
    bottom = std::max(bottom, int(state.Box[1]));
    right = std::min(right, int(state.Box[0] + state.Box[2]));
    top = std::min(top, int(state.Box[1] + state.Box[3]));
  }
  gl->Scissor(left, bottom, std::max(right - left, 0), std::max(top - bottom, 0));
  gl->Enable(GL_SCISSOR_TEST);
  return state;
}

void RestoreScissor(const TScissorState& state) {
  if (!state.Changed) return;
  gl->Scissor(state.Box[0], state.Box[1], state.Box[2], state.Box[3]);
  if (!state.Enabled) gl->Disable(GL_SCISSOR_TEST);
}
