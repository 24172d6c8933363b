#include "device/opengl_context.h"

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

int32_t T3dOpenglContext::GetHeight() {
  if (FixedSize) return FixedHeight;
  int32_t height = 0;
  if (Window) Window->GetClientSize(nullptr, &height);
  return height;
}

int32_t T3dOpenglContext::GetWidth() {
  if (FixedSize) return FixedWidth;
  int32_t width = 0;
  if (Window) Window->GetClientSize(&width, nullptr);
  return width;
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
