#include "parts/feedback_floor.h"

#include <chrono>

#include "parts/load_image_texture.h"
#include "platform/gl_api.h"

void FullViewQuad(T3dDevice& device) {
  device.SetMatrixMode(mmProjection);
  device.LoadIdentity();
  device.SetMatrixMode(mmModelview);
  device.LoadIdentity();
  gl->Begin(GL_QUADS);
  gl->TexCoord2f(0, 0), gl->Vertex3f(-1, -1, 0);
  gl->TexCoord2f(1, 0), gl->Vertex3f(1, -1, 0);
  gl->TexCoord2f(1, 1), gl->Vertex3f(1, 1, 0);
  gl->TexCoord2f(0, 1), gl->Vertex3f(-1, 1, 0);
  gl->End();
}

// The layer over the whole view: one quad, or Cells × Cells of them in two triangles each.
void TFeedbackFloor::DrawLayer() {
  if (Cells <= 1) {
    FullViewQuad(device_);
    return;
  }
  device_.SetMatrixMode(mmProjection);
  device_.LoadIdentity();
  device_.SetMatrixMode(mmModelview);
  device_.LoadIdentity();
  gl->Begin(GL_TRIANGLES);
  const float step = 1.0f / float(Cells);
  for (int row = 0; row < Cells; ++row)
    for (int col = 0; col < Cells; ++col) {
      const float u0 = col * step, v0 = row * step, u1 = u0 + step, v1 = v0 + step;
      const auto vertex = [](float u, float v) {
        gl->TexCoord2f(u, v);
        gl->Vertex3f(2 * u - 1, 2 * v - 1, 0);
      };
      vertex(u0, v0), vertex(u1, v1), vertex(u0, v1);
      vertex(u0, v0), vertex(u1, v0), vertex(u1, v1);
    }
  gl->End();
}

TFeedbackFloor::TFeedbackFloor(T3dDevice& device, T3dContext* screen)
    : device_(device), screen_(screen ? screen : device.MainContext) {
  if (!device.MainContext) return;
  device.SetContext(device.MainContext);
  texture_ = device.CreateTexture({.Width = RenderSize, .Height = RenderSize, .MipLevels = 0, .SourceFormat = sfRGB,
                                   .InternalFormat = ifRGB8, .RenderTargetWindow = device.MainContext->Window});
  texture_->Linear = true;
  texture_->Repeat = false;
  texture_->SetMipmapped(false);
  texture_->Upload();
}

bool TFeedbackFloor::Ready() const { return texture_ && texture_->GetRenderContext() && screen_; }

void TFeedbackFloor::DrawFrame() {
  if (!Ready()) return;
  device_.SetContext(texture_->GetRenderContext());
  gl->ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  device_.Clear(cbColor | cbDepth);
  gl->Disable(GL_DEPTH_TEST);
  BindOnUnit0(device_, texture_, teModulate);
  gl->Color3f(0.99f, 0.99f, 0.99f);
  DrawLayer();
  texture_->CopyFromContext();
  if (OnBetweenPasses) OnBetweenPasses();

  device_.SetContext(screen_);
  gl->ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  device_.Clear(cbColor | cbDepth);
  device_.Clear(cbColor | cbDepth);
  gl->BlendFunc(GL_ONE, GL_ONE);
  gl->Enable(GL_BLEND);
  gl->Disable(GL_DEPTH_TEST);
  BindOnUnit0(device_, texture_, teModulate);
  gl->Color3f(0.99f, 0.99f, 0.99f);
  DrawLayer();
  gl->Disable(GL_BLEND);
  gl->Enable(GL_DEPTH_TEST);
  gl->Finish();
}

double TFeedbackFloor::MeanFrameMs(int frames) {
  if (!Ready() || frames < 1) return 0.0;
  for (int i = 0; i < WarmupFrames; ++i) DrawFrame();
  gl->Finish();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) DrawFrame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}
