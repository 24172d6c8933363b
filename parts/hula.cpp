#include "parts/hula.h"

#include <cmath>

#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

namespace {

constexpr float kCentreY = -17.5f;
constexpr float kHalfWidth = 1.7f;
constexpr float kHalfHeight = 5.1f;
constexpr double kFrameTicks = 40;  // hundredths of a second per frame

}  // namespace

void THula::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  Texture1 = LoadAssetTexture(setup, "Hula1.png", sfRGBA, /*repeat=*/true);
  Texture2 = LoadAssetTexture(setup, "Hula2.png", sfRGBA, /*repeat=*/true);
}

int THula::FrameAt(double t) {
  const double ticks = std::trunc(t / kFrameTicks);
  // Out of the integer range (or NaN) there is no meaningful frame; show the first.
  if (!(std::fabs(ticks) < 9.0e18)) return 1;
  return static_cast<int64_t>(ticks) % 2 == 0 ? 1 : 2;
}

void THula::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  gl->PushMatrix();
  Device->Translate(static_cast<float>(CentreX(t)), kCentreY, 0);
  Device->SetTexture(0, FrameAt(t) == 1 ? Texture1 : Texture2);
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
