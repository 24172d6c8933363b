#include "parts/hula.h"

#include <cmath>

#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

namespace {

constexpr double kFrameTicks = 40;  // hundredths of a second per frame

}  // namespace

void THula::DescribeParams(TParamTable<THula>& p) {
  p.Files("frames", &THula::Frames, "the pictures shown in turn, 0.4 s each, with alpha (1: the background shows)");
  p.Number("height", &THula::Height, "units", "height of the dancer's centre in the view");
  p.Vector("size", &THula::SpriteSize, "units", "width and height of the dancer");
}

void THula::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  Textures.clear();
  for (const std::string& frame : Frames) Textures.push_back(LoadAssetTexture(setup, frame, sfRGBA, /*repeat=*/true));
}

int THula::FrameAt(double t, int frameCount) {
  const double ticks = std::trunc(t / kFrameTicks);
  // Out of the integer range (or NaN) there is no meaningful frame; show the first.
  if (!(std::fabs(ticks) < 9.0e18) || frameCount < 1) return 1;
  const int64_t frame = static_cast<int64_t>(ticks) % frameCount;  // negative before 0
  return int(frame < 0 ? frame + frameCount : frame) + 1;
}

void THula::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  const TParamTime time = ParamTime(*this, t);
  const auto size = SpriteSize.At(time);
  const float kHalfWidth = float(size[0] / 2), kHalfHeight = float(size[1] / 2);
  gl->PushMatrix();
  Device->Translate(static_cast<float>(CentreX(t)), float(Height.At(time)), 0);
  Device->SetTexture(0, Textures.empty() ? nullptr : Textures[size_t(FrameAt(t, int(Textures.size())) - 1)]);
  Device->SetTextureEnv(0, teReplace);
  Device->ApplyTextures();

  gl->DepthMask(GL_FALSE);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);

  // The middle 80 % of the image across and 98 % down, its first rows at the top.
  gl->Begin(GL_TRIANGLE_FAN);
  gl->TexCoord2f(0.1f, 0.99f);
  gl->Vertex3f(-kHalfWidth, -kHalfHeight, 0);
  gl->TexCoord2f(0.9f, 0.99f);
  gl->Vertex3f(kHalfWidth, -kHalfHeight, 0);
  gl->TexCoord2f(0.9f, 0.01f);
  gl->Vertex3f(kHalfWidth, kHalfHeight, 0);
  gl->TexCoord2f(0.1f, 0.01f);
  gl->Vertex3f(-kHalfWidth, kHalfHeight, 0);
  gl->End();

  Device->SetTexture(0, nullptr);
  Device->ApplyTextures();
  gl->Disable(GL_BLEND);
  gl->DepthMask(GL_TRUE);
  gl->PopMatrix();
}
