#include "parts/plastic_text.h"

#include <cmath>

#include "parts/load_image_texture.h"
#include "parts/sprite_scissor.h"
#include "platform/gl_api.h"

namespace {

constexpr float kDepth = -90;      // behind the frame's own −40
constexpr double kFrameTicks = 4;  // hundredths of a second per frame

}  // namespace

void TPlastcText::DescribeParams(TParamTable<TPlastcText>& p) {
  p.File("image", &TPlastcText::Image, "the sprite's frames stacked top to bottom, with alpha");
  p.Integer("frames", &TPlastcText::Frames, 1, 256, "", "how many frames the picture holds; one shows for 0.04 s");
  p.Vector("size", &TPlastcText::SpriteSize, "units", "width and height of the sprite");
}

void TPlastcText::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  // The sprite is shown at about half the image's resolution.
  Texture = LoadAssetTexture(setup, Image, sfRGBA, /*repeat=*/true, /*mipmapped=*/true);
  if (Texture->GetSourceFormat() == sfRGBA)
    Content = TSpriteContent(Texture->Pixels(), Texture->GetWidth(), Texture->GetHeight(), Frames);
}

int64_t TPlastcText::FrameAt(double t, int frames) {
  const double ticks = std::trunc(t / kFrameTicks);
  // Out of the integer range (or NaN) there is no meaningful frame; show the first.
  if (!(std::fabs(ticks) < 9.0e18) || frames < 1) return 0;
  return static_cast<int64_t>(ticks) % frames;
}

void TPlastcText::Draw() {
  TDemoPart::Draw();
  const double t = Device->Timing->DemoTime();
  const auto size = SpriteSize.At(ParamTime(*this, t));
  const float kHalfWidth = float(size[0] / 2), kHalfHeight = float(size[1] / 2);
  // One frame's share of the picture's height (a quarter for four frames).
  const float band = 1.0f / float(Frames);
  gl->PushMatrix();
  gl->Translatef(static_cast<float>(CentreX(t)), 0, kDepth);
  const float v = band * static_cast<float>(FrameAt(t, Frames));

  Device->SetTexture(0, Texture);
  Device->SetTextureEnv(0, teReplace);
  Device->ApplyTextures();

  gl->Enable(GL_BLEND);
  gl->DepthMask(GL_FALSE);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl->Color3f(1, 0, 1);

  // Only the pixels the frame's visible texels reach are filled: its transparent margins
  // would leave their pixels as they are.
  const auto view = Content.View(
      {.Band = int(FrameAt(t, Frames)), .HalfWidth = kHalfWidth, .HalfHeight = kHalfHeight, .Mipmapped = true});
  DrawnWidthShare = view ? view->WidthShare : NAN;
  DrawnHeightShare = view ? view->HeightShare : NAN;
  DrawnTexelsPerPixel = view ? view->TexelsPerPixel : NAN;
  const TScissorState scissor = LimitScissor(view ? std::optional(view->Box) : std::nullopt);

  // The frame's first image row at the top edge.
  gl->Begin(GL_QUADS);
  gl->TexCoord2f(0, v + band);
  gl->Vertex3f(-kHalfWidth, -kHalfHeight, 0);
  gl->TexCoord2f(1, v + band);
  gl->Vertex3f(kHalfWidth, -kHalfHeight, 0);
  gl->TexCoord2f(1, v);
  gl->Vertex3f(kHalfWidth, kHalfHeight, 0);
  gl->TexCoord2f(0, v);
  gl->Vertex3f(-kHalfWidth, kHalfHeight, 0);
  gl->End();
  RestoreScissor(scissor);

  gl->PopMatrix();
  gl->Disable(GL_BLEND);
  gl->DepthMask(GL_TRUE);
  Device->SetTexture(0, nullptr);
  Device->ApplyTextures();
}
