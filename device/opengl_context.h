// opengl_context.h: OpenGL contexts on the window and on off-screen buffers.
//
// T3dOpenglContext is a rendering context on a window: the main context (its size is
// the window's client area), or, with FixedSize, the fallback render target used when
// off-screen buffers are unavailable: it shares the main context's rendering context
// and draws into the lower-left FixedWidth × FixedHeight corner of the window's back
// buffer, which SetContext fences with the scissor test.
//
// A window context may hold its picture to an aspect ratio (PictureAspect, width /
// height): the picture is then the largest centred rectangle of that shape in the
// client area, GetWidth and GetHeight give its size, and the OpenGL device draws into
// it and keeps the bars beside it black. 0 (the default) is the whole client area.
//
// T3dPBufferContext is an off-screen pixel buffer with a rendering context of its own
// (sharing objects with the context current at its creation when asked). It starts
// with OpenGL's default state: depth test off.
//
// Both are made by the OpenGL device's factories (device/opengl_device.h), never
// directly by parts. Main thread only.
#pragma once

#include <string>

#include "device/device.h"

struct WsContext;
struct WsPbuffer;

class T3dOpenglContext : public T3dContext {
 public:
  bool FixedSize = false;     // true only for the fallback render target
  WsContext* RC = nullptr;    // the rendering context Activate makes current
  int32_t FixedWidth = 0;     // the size when FixedSize
  int32_t FixedHeight = 0;
  bool OwnsRC = false;        // false when RC is borrowed from the main context
  std::string CreationError;  // why SetPixelFormat or Init could not make RC; empty after a success
  double PictureAspect = 0;   // width / height of the centred picture; 0: the whole client area

  ~T3dOpenglContext() override;

  // Stores the index, gives the window surface that pixel format and creates RC; on
  // failure RC stays null.
  void SetPixelFormat(int32_t index) override;
  int32_t GetHeight() override;  // FixedHeight, or the picture's height in the window
  int32_t GetWidth() override;   // FixedWidth, or the picture's width in the window
  // The picture's place in the window's client area, from its lower-left corner.
  TViewportRect PictureRect();
  // Whether the picture leaves bars of the client area uncovered.
  bool HasBars();
  void SetHeight(int32_t h) override;  // only when FixedSize
  void SetWidth(int32_t w) override;
  void Activate() override;
  void Deactivate() override;
  void SwapBuffers() override;
};

class T3dPBufferContext : public T3dOpenglContext {
 public:
  WsPbuffer* PBuffer = nullptr;
  bool Created = false;       // buffer, surface and rendering context all made
  int32_t PBufferHeight = 0;
  int32_t PBufferWidth = 0;

  ~T3dPBufferContext() override;

  int32_t GetHeight() override { return PBufferHeight; }
  int32_t GetWidth() override { return PBufferWidth; }
  void SetHeight(int32_t h) override { PBufferHeight = h; }
  void SetWidth(int32_t w) override { PBufferWidth = w; }
  // Creates the buffer of the request's size and colour/depth bits and its context.
  void Init(const TContextRequest& request) override;
};
