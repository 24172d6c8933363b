#include "device/opengl_context.h"

#include <algorithm>
#include <cmath>

#include "platform/window_system.h"

// ---- T3dOpenglContext --------------------------------------------------------------

T3dOpenglContext::~T3dOpenglContext() {
  // The window keeps its own surface; only a rendering context of our own is freed.
  if (OwnsRC) WsDeleteContext(RC);
}

void T3dOpenglContext::SetPixelFormat(int32_t index) {
  T3dContext::SetPixelFormat(index);
  if (!WsSetPixelFormat(DC, index, CreationError)) return;
  RC = WsCreateContext(DC, nullptr, CreationError);
  OwnsRC = RC != nullptr;
}

int32_t T3dOpenglContext::GetHeight() { return FixedSize ? FixedHeight : PictureRect().Height; }

int32_t T3dOpenglContext::GetWidth() { return FixedSize ? FixedWidth : PictureRect().Width; }

TViewportRect T3dOpenglContext::PictureRect() {
  int32_t width = 0, height = 0;
  if (Window) Window->GetClientSize(&width, &height);
  TViewportRect rect{0, 0, width, height, 0.0f, 1.0f, false};
  if (PictureAspect <= 0 || width <= 0 || height <= 0) return rect;
  if (width > height * PictureAspect) {
    rect.Width = std::max<int32_t>(1, static_cast<int32_t>(std::lround(height * PictureAspect)));
    rect.X = (width - rect.Width) / 2;
  } else {
    rect.Height = std::max<int32_t>(1, static_cast<int32_t>(std::lround(width / PictureAspect)));
    rect.Y = (height - rect.Height) / 2;
  }
  return rect;
}

bool T3dOpenglContext::HasBars() {
  if (FixedSize || PictureAspect <= 0) return false;
  int32_t width = 0, height = 0;
  if (Window) Window->GetClientSize(&width, &height);
  const TViewportRect picture = PictureRect();
  return picture.Width != width || picture.Height != height;
}

void T3dOpenglContext::SetHeight(int32_t h) {
  if (FixedSize) FixedHeight = h;
}

void T3dOpenglContext::SetWidth(int32_t w) {
  if (FixedSize) FixedWidth = w;
}

// A context without surface or rendering context makes no context current: drawing
// then has no effect until a usable context is made current again.
void T3dOpenglContext::Activate() { WsMakeCurrent(DC, RC); }

void T3dOpenglContext::Deactivate() {}

void T3dOpenglContext::SwapBuffers() { WsSwapBuffers(DC); }

// ---- T3dPBufferContext -------------------------------------------------------------

T3dPBufferContext::~T3dPBufferContext() {
  if (OwnsRC) WsDeleteContext(RC);
  OwnsRC = false;
  RC = nullptr;
  WsDestroyPbuffer(PBuffer);
}

void T3dPBufferContext::Init(const TContextRequest& request) {
  SetWidth(request.Width);
  SetHeight(request.Height);

  // The buffer's format is chosen on the display of the context current now.
  WsSurface* current = WsGetCurrentDC();
  if (!current) {
    CreationError = "no context is current to choose the buffer's format with";
    return;
  }
  int formats[256];
  const int count = WsChoosePbufferFormats(current, request.ColorBits, request.DepthBits, formats, 256);
  if (count <= 0) {
    CreationError = "no off-screen format with " + std::to_string(request.ColorBits) + " colour and " +
                    std::to_string(request.DepthBits) + " depth bits";
    return;
  }
  PBuffer = WsCreatePbuffer(current, formats[0], request.Width, request.Height, CreationError);
  if (!PBuffer) return;

  // From here a failure makes the context unusable; the factory discards it.
  SetDC(WsGetPbufferDC(PBuffer));
  // Objects can only be shared when the context is created: with ShareLists the new
  // context shares textures and display lists with the one current now.
  RC = WsCreateContext(DC, request.ShareLists ? WsGetCurrentContext() : nullptr, CreationError);
  if (!RC) return;
  OwnsRC = true;
  Created = true;
}
