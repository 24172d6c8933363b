/*
 * Draws single quads under a few fixed mixes of texture, blending and depth state, and times them.
 * The constructor makes the small picture, whose presence is also the sign that drawing is
 * possible; Draw switches to the target context, makes the other two textures when first needed,
 * sets its state and puts blending and depth testing back. MeanMs repeats Draw, first untimed and
 * then between fences, so one-time work stays out of the mean.
 */
#include "parts/bare_pass.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "parts/feedback_floor.h"
#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

TBarePasses::TBarePasses(T3dDevice& device, T3dContext* target)
    : device_(device), target_(target ? target : device.MainContext) {
  // Without a main context texture_ stays null, so Ready is false, Draw does nothing and MeanMs
  // returns 0.
  if (!device.MainContext) return;
  device.SetContext(device.MainContext);
  texture_ = device.CreateTexture({.Width = PictureSize, .Height = PictureSize, .MipLevels = 0,
                                   .SourceFormat = sfRGB, .InternalFormat = ifRGB8});
  texture_->Linear = true;
  texture_->SetMipmapped(false);
  texture_->Upload();
}

namespace {

// A picture with letters' worth of alpha: rings of opaque, translucent and clear texels,
// so the sampler meets every kind and the mipmaps average them.
std::vector<uint8_t> SpritePixels(int width, int height) {
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y);
      // Squares of 24 texels take alpha 0, 127 or 254 in turn along both axes: x = 50, y = 10
      // gives (2 + 0) % 3 = 2, so 254. The colours wrap every 256 texels.
      p[3] = uint8_t(((x / 24 + y / 24) % 3) * 127);
    }
  return rgba;
}

// A centred quad `w` by `h` of the view whose texture coordinates span `u` by `v` of the
// picture.
void CentredQuad(T3dDevice& device, float w, float h, float u, float v) {
  // With both matrices identity, positions are clip coordinates: the view runs from -1 to 1, so a
  // `w` of 1 spans its full width. The top edge gets texture coordinate 0, which puts the
  // picture's first row at the top.
  device.SetMatrixMode(mmProjection);
  device.LoadIdentity();
  device.SetMatrixMode(mmModelview);
  device.LoadIdentity();
  gl->Begin(GL_QUADS);
  gl->TexCoord2f(0, v), gl->Vertex3f(-w, -h, 0);
  gl->TexCoord2f(u, v), gl->Vertex3f(w, -h, 0);
  gl->TexCoord2f(u, 0), gl->Vertex3f(w, h, 0);
  gl->TexCoord2f(0, 0), gl->Vertex3f(-w, h, 0);
  gl->End();
}

}  // namespace

void TBarePasses::Draw(TBarePass pass, const TBareSprite& sprite) {
  if (!Ready()) return;
  device_.SetContext(target_);
  gl->Disable(GL_DEPTH_TEST);
  if (pass == TBarePass::BlendedSprite) {
    if (!sprite_) {
      const std::vector<uint8_t> pixels = SpritePixels(SpriteWidth, SpriteHeight);
      sprite_ = PixelTexture(&device_, SpriteWidth, SpriteHeight, sfRGBA, pixels.data(), 4, /*repeat=*/true,
                             /*mipmapped=*/true);
    }
    BindOnUnit0(device_, sprite_, teReplace);
    // Tested against the depth buffer without writing it, as a sprite among the scene's
    // nearer models must be (the buffer holds its clear value: every pixel passes).
    gl->Enable(GL_DEPTH_TEST);
    gl->DepthMask(GL_FALSE);
    gl->Enable(GL_BLEND);
    gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A ratio that isn't positive counts as one texel per pixel. On a view 640 wide at full width,
    // ratio 1 gives u = 640 / 1024 = 0.625 and ratio 2 gives 1.25, which relies on the texture
    // repeating.
    const double ratio = sprite.TexelsPerPixel > 0 ? sprite.TexelsPerPixel : 1.0;
    const double w = std::clamp(sprite.WidthShare, 0.0, 1.0), h = std::clamp(sprite.HeightShare, 0.0, 1.0);
    CentredQuad(device_, float(w), float(h), float(ratio * w * device_.GetWidth() / SpriteWidth),
                float(ratio * h * device_.GetHeight() / SpriteHeight));
    UnbindUnit0(device_);
    gl->Disable(GL_BLEND);
    // Must be back on before a later depth clear, since glClear obeys the depth mask. Depth
    // testing is already on, as Draw promises to leave it.
    gl->DepthMask(GL_TRUE);
    return;
  }
  if (pass == TBarePass::AddedTextured) {
    if (!added_) {
      added_ = device_.CreateTexture({.Width = PictureSize, .Height = PictureSize, .MipLevels = 0,
                                      .SourceFormat = sfRGB, .InternalFormat = ifRGB8});
      added_->Linear = true;
      added_->Repeat = true;
      added_->SetMipmapped(false);
      added_->Upload();
    }
    BindOnUnit0(device_, added_, teModulate);
    gl->Enable(GL_BLEND);
    gl->BlendFunc(GL_ONE, GL_ONE);
    // The modulate environment multiplies the picture by this colour before it is added.
    gl->Color3f(0.3f, 0.9f, 0.3f);
    const float w = float(std::clamp(sprite.WidthShare, 0.0, 1.0)), h = float(std::clamp(sprite.HeightShare, 0.0, 1.0));
    CentredQuad(device_, w, h, 1.0f, 1.0f);
    gl->Disable(GL_BLEND);
    gl->Enable(GL_DEPTH_TEST);
    return;
  }
  if (pass == TBarePass::Textured) {
    BindOnUnit0(device_, texture_, teModulate);
    gl->Color3f(0.99f, 0.99f, 0.99f);
  } else {
    BindOnUnit0(device_, nullptr, teModulate);
    if (pass == TBarePass::FlatBlended) {
      gl->Enable(GL_BLEND);
      gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Black at alpha 0.5 halves the pixels beneath; the opaque pass has blending off and
    // overwrites them.
    gl->Color4f(0.0f, 0.0f, 0.0f, pass == TBarePass::FlatBlended ? 0.5f : 1.0f);
  }
  FullViewQuad(device_);
  gl->Disable(GL_BLEND);
  gl->Enable(GL_DEPTH_TEST);
}

double TBarePasses::MeanMs(TBarePass pass, int passes, const TBareSprite& sprite) {
  // Fewer than one pass would divide by zero below.
  if (!Ready() || passes < 1) return 0.0;
  for (int i = 0; i < WarmupPasses; ++i) Draw(pass, sprite);
  double total = 0;
  for (int i = 0; i < passes; ++i) {
    // GL queues commands, so this drains earlier work before the clock starts; the second glFinish
    // waits until the pass itself is done.
    gl->Finish();
    const auto start = std::chrono::steady_clock::now();
    Draw(pass, sprite);
    gl->Finish();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  return total / passes;
}
