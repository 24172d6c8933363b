// device.h: the abstract rendering device, its contexts and textures.
//
// The runner and the parts reach contexts, the matrices of the frame set-up, texture
// units and textures only through these three classes; the one implementation is
// OpenGL (device/opengl_device.h). Parts still draw with OpenGL directly.
//
//   Device->SetContext(Device->MainContext);
//   Device->SetMatrixMode(0); Device->LoadIdentity(); Device->Perspective(60, aspect, 1, 1000);
//   Device->SetTexture(0, tex); Device->SetTextureEnv(0, 2); Device->ApplyTextures();
//   double t = Device->Timing->DemoTime();
//
// Texture-unit state (SetTexture, SetTextureEnv, SetTexGen) is only stored here and
// pushed to the graphics API by ApplyTextures. Units are taken modulo 128; units 8 and
// above lie outside the arrays and are ignored. The device owns its clock, and every
// context and texture it creates lives as long as the device. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "device/timing.h"
#include "math/geometry.h"

class WsWindow;   // platform/window_system.h: the window a context belongs to
struct WsSurface; // platform/window_system.h: a drawing surface ("device context")
class PerfCounter;
class T3dContext;
class T3dTexture;

// The description of a context to create.
struct TContextRequest {
  bool Fullscreen = false;  // make the target window cover the screen (window contexts only)
  int32_t Width = 0;        // size of the surface in pixels
  int32_t Height = 0;
  int32_t ColorBits = 0;    // asked of an off-screen buffer's pixel format
  int32_t DepthBits = 0;
  bool ShareLists = false;  // an off-screen context shares objects with the context current at its creation
};

// A viewport, its scissor rectangle and depth range.
struct TViewportRect {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  float MinDepth = 0, MaxDepth = 1;
  bool Scissor = false;  // clip drawing to the rectangle
};

// Texture-coordinate generation of one coordinate of one unit.
struct TTexGen {
  bool Enabled = false;  // Mode != 0
  uint8_t Mode = 0;      // 0 off, 1 sphere mapping
};

class T3dDevice {
 public:
  static constexpr int kUnits = 8;

  T3dContext* CurrentContext = nullptr;  // set only by SetContext
  std::unique_ptr<T3dTiming> Timing;     // the demo clock
  T3dContext* MainContext = nullptr;     // the first context created; only it advances the clock
  uint8_t MatrixMode = 0;
  T3dTexture* Textures[kUnits] = {};
  uint8_t TextureEnv[kUnits] = {};       // 0 replace, 1 decal, 2 modulate, 3 blend, 4 add
  TTexGen TexGen[kUnits][4] = {};        // per unit: S, T, R, Q

  // Creates the clock on `counter` (null: the system's monotonic counter).
  explicit T3dDevice(PerfCounter* counter = nullptr);
  virtual ~T3dDevice();
  T3dDevice(const T3dDevice&) = delete;
  T3dDevice& operator=(const T3dDevice&) = delete;

  // Virtual operations, in slot order.
  // Deactivates the current context (even when it is `context` itself), then makes
  // `context` current.
  virtual void SetContext(T3dContext* context);
  virtual uint8_t GetMatrixMode();
  // 0 projection, 1 modelview, 2–4 second modelview, 5–8 texture matrix of unit 0–3.
  virtual void SetMatrixMode(uint8_t mode);
  // kind 0: a context on the window; kind 1: an off-screen buffer to render a texture
  // into. Returns the new context (owned by the device) or null.
  virtual T3dContext* CreateContext(WsWindow* window, uint8_t kind, const TContextRequest& request) = 0;
  virtual void ReleaseDisplayMode() = 0;
  virtual void SetViewport(const TViewportRect& rect) = 0;
  virtual void SetTexture(uint8_t unit, T3dTexture* texture);
  virtual void SetTextureEnv(uint8_t unit, uint8_t mode);
  // coordinate 0 … 3 = S, T, R, Q; mode 0 off, 1 sphere mapping.
  virtual void SetTexGen(uint8_t unit, uint8_t coordinate, uint8_t mode);
  virtual void ApplyTextures() = 0;
  // Viewport = the current context's whole client area, keeping the depth range, no scissor.
  virtual void ResetViewport() = 0;
  virtual void Perspective(float fovY, float aspect, float zNear, float zFar);
  virtual void LoadIdentity() = 0;
  virtual void Translate(float x, float y, float z) = 0;
  virtual void Rotate(float angle, float x, float y, float z) = 0;
  virtual void SetMatrix(uint8_t mode, const TMat4& m) = 0;
  virtual void GetMatrix(uint8_t mode, TMat4& m) = 0;
  virtual void BeginFrame();
  virtual void EndFrame();
  // bit 0 colour, bit 1 depth, bit 2 stencil.
  virtual void Clear(uint8_t buffers) = 0;
  // A texture with allocated pixel storage and, when `window` is given, an off-screen
  // render target of width × height. The device owns it.
  virtual T3dTexture* CreateTexture(int32_t width, int32_t height, int32_t depth, int32_t mipLevels,
                                    uint8_t sourceFormat, uint8_t internalFormat, uint8_t kind,
                                    WsWindow* window) = 0;

  // −1 when no context is current.
  int32_t GetWidth();
  int32_t GetHeight();
  // Swaps the current context's buffers; advances the clock only for the main context.
  void Present();
};

class T3dContext {
 public:
  WsWindow* Window = nullptr;     // the window the context belongs to
  int32_t PixelFormatIndex = 0;   // the window's pixel format, 1-based
  T3dDevice* Device = nullptr;    // the device that created the context
  WsSurface* DC = nullptr;        // the drawing surface

  T3dContext() = default;
  virtual ~T3dContext() = default;
  T3dContext(const T3dContext&) = delete;
  T3dContext& operator=(const T3dContext&) = delete;

  // Virtual operations, in slot order.
  virtual void SetPixelFormat(int32_t index);
  virtual void SetDevice(T3dDevice* device);
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetHeight(int32_t h) = 0;  // only contexts of a fixed size store it
  virtual void SetWidth(int32_t w) = 0;
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  virtual void SwapBuffers() = 0;
  virtual void Init(const TContextRequest& request);

  void SetDC(WsSurface* dc) { DC = dc; }
};

class T3dTexture {
 public:
  bool Repeat = false;          // wrap texture coordinates; clamp when false
  bool Linear = false;          // linear filtering; nearest when false
  T3dDevice* Device = nullptr;  // the device that created the texture

  T3dTexture() = default;
  virtual ~T3dTexture() = default;
  T3dTexture(const T3dTexture&) = delete;
  T3dTexture& operator=(const T3dTexture&) = delete;

  // Virtual operations, in slot order.
  virtual bool IsMipmapped() = 0;
  virtual int32_t GetDepth() = 0;
  virtual uint8_t GetInternalFormat() = 0;
  virtual int32_t GetHeight() = 0;
  virtual uint8_t GetSourceFormat() = 0;
  virtual int32_t GetWidth() = 0;
  virtual uint8_t* Pixels() = 0;          // the current image's buffer, for the caller to fill
  virtual int32_t GetImageIndex() = 0;
  virtual int32_t GetLastImage() = 0;     // 0, or 5 for a cube map
  virtual uint8_t GetKind() = 0;          // 0 1D, 1 2D, 2 3D, 3 cube map
  virtual T3dContext* GetRenderContext() = 0;
  virtual void SetMipmapped(bool mipmapped) = 0;
  virtual void SetDepth(int32_t depth) = 0;
  virtual void SetInternalFormat(uint8_t format) = 0;
  virtual void SetHeight(int32_t height) = 0;
  virtual void SetSourceFormat(uint8_t format) = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual void SetImageIndex(int32_t index) = 0;
  virtual void SetKind(uint8_t kind) = 0;
  virtual void SetRenderContext(T3dContext* context) = 0;
  virtual void Bind() = 0;             // bind for drawing (ApplyTextures calls it)
  virtual void Upload() = 0;           // (re)create the texture object from the pixel buffers
  virtual void CopyFromContext() = 0;  // the current context's picture into the texture
  virtual void Allocate() = 0;         // pixel buffers for the current size, format and kind

  void SetDevice(T3dDevice* device) { Device = device; }
};
