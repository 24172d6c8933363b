#include "parts/plastic_text.h"

#include <cmath>

#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

namespace {

constexpr float kDepth = -90;      // behind the frame's own −40
constexpr float kHalfWidth = 100;
constexpr float kHalfHeight = 50;
constexpr double kFrameTicks = 4;  // hundredths of a second per frame

}  // namespace

void TPlastcText::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  // The sprite is shown at about half the image's resolution.
  Texture = LoadAssetTexture(setup, "plastic1.png", sfRGBA, /*repeat=*/true, /*mipmapped=*/true);
}

int64_t TPlastcText::FrameAt(double t) {
  const double ticks = std::trunc(t / kFrameTicks);
  // Out of the integer range (or NaN) there is no meaningful frame; show the first.
  if (!(std::fabs(ticks) < 9.0e18)) return 0;
  return static_cast<int64_t>(ticks) % FrameCount;
}

void TPlastcText::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  gl->PushMatrix();
  gl->Translatef(static_cast<float>(CentreX(t)), 0, kDepth);
  const float v = 0.25f * static_cast<float>(FrameAt(t));

  Device->SetTexture(0, Texture);
  Device->SetTextureEnv(0, teReplace);
  Device->ApplyTextures();

  gl->Enable(GL_BLEND);
  gl->DepthMask(GL_FALSE);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl->Color3f(1, 0, 1);

  // The frame's first image row at the top edge.
  gl->Begin(GL_QUADS);
  gl->TexCoord2f(0, v + 0.25f);
  gl->Vertex3f(-kHalfWidth, -kHalfHeight, 0);
  gl->TexCoord2f(1, v + 0.25f);
  gl->Vertex3f(kHalfWidth, -kHalfHeight, 0);
  gl->TexCoord2f(1, v);
  gl->Vertex3f(kHalfWidth, kHalfHeight, 0);
  gl->TexCoord2f(0, v);
  gl->Vertex3f(-kHalfWidth, kHalfHeight, 0);
  gl->End();

  gl->PopMatrix();
  gl->Disable(GL_BLEND);
  gl->DepthMask(GL_TRUE);
  Device->SetTexture(0, nullptr);
  Device->ApplyTextures();
}
