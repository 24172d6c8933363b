#include "parts/image_part.h"

#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

TFlatOverlay::TFlatOverlay(T3dDevice& device) : device_(device), mode_(device.GetMatrixMode()) {
  device_.GetMatrix(mmProjection, projection_);
  device_.GetMatrix(mmModelview, modelview_);
  // x from 0 at the left to 1 at the right, y from 0 at the top to 1 at the bottom.
  TMat4 flat = TMatrix::Identity();
  flat[0] = 2.0f;
  flat[5] = -2.0f;
  flat[12] = -1.0f;
  flat[13] = 1.0f;
  device_.SetMatrix(mmProjection, flat);
  device_.SetMatrix(mmModelview, TMatrix::Identity());
}

TFlatOverlay::~TFlatOverlay() {
  device_.SetMatrix(mmProjection, projection_);
  device_.SetMatrix(mmModelview, modelview_);
  device_.SetMatrixMode(mode_);
}

void TImagePart::DescribeParams(TParamTable<TImagePart>& p) {
  p.File("file", &TImagePart::File, "the picture (PNG, JPEG or TGA; PNG and TGA may have alpha)");
  p.Vector("rect", &TImagePart::Rect, "of the picture", "x, y, width and height, from the picture's top left");
  p.Number("opacity", &TImagePart::Opacity, "", "0 invisible … 1 as the image is");
  p.Choice("blend", &TImagePart::Blend, {"alpha", "add"}, "alpha: over what is there by the image's alpha; add: added");
}

void TImagePart::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  Texture = LoadAssetTexture(setup, File, sfRGBA, /*repeat=*/false);
  opaqueImage_ = true;
  const uint8_t* pixels = Texture->Pixels();
  const size_t count = size_t(Texture->GetWidth()) * size_t(Texture->GetHeight());
  for (size_t i = 0; pixels && i < count && opaqueImage_; ++i) opaqueImage_ = pixels[i * 4 + 3] == 255;
}

bool TImagePart::CoversPicture(double t) const {
  const TParamTime time = ParamTime(*this, t);
  const auto rect = Rect.At(time);
  return Blend == "alpha" && opaqueImage_ && Opacity.At(time) >= 1.0 && rect[0] <= 0 && rect[1] <= 0 &&
         rect[0] + rect[2] >= 1 && rect[1] + rect[3] >= 1;
}

void TImagePart::Draw() {
  TDemoPart::Draw();
  const TParamTime time = ParamTime(*this, Device->Timing->DemoTime());
  const float opacity = float(Opacity.At(time));
  if (opacity <= 0.0f) return;
  const auto rect = Rect.At(time);
  const float x0 = float(rect[0]), y0 = float(rect[1]), x1 = float(rect[0] + rect[2]), y1 = float(rect[1] + rect[3]);

  TFlatOverlay flat(*Device);
  BindOnUnit0(*Device, Texture, teModulate);
  gl->Disable(GL_DEPTH_TEST);
  gl->DepthMask(GL_FALSE);
  gl->Enable(GL_BLEND);
  if (Blend == "add") {
    gl->BlendFunc(GL_ONE, GL_ONE);
    gl->Color4f(opacity, opacity, opacity, 1.0f);
  } else {
    gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl->Color4f(1.0f, 1.0f, 1.0f, opacity);
  }
  gl->Begin(GL_TRIANGLE_FAN);
  gl->TexCoord2f(0, 0), gl->Vertex2f(x0, y0);
  gl->TexCoord2f(1, 0), gl->Vertex2f(x1, y0);
  gl->TexCoord2f(1, 1), gl->Vertex2f(x1, y1);
  gl->TexCoord2f(0, 1), gl->Vertex2f(x0, y1);
  gl->End();
  gl->Disable(GL_BLEND);
  gl->DepthMask(GL_TRUE);
  gl->Enable(GL_DEPTH_TEST);
  UnbindUnit0(*Device);
}
