// device.h: the abstract rendering device, its contexts and textures.
//
// The runner and the parts reach contexts, the matrices of the frame set-up, texture
// units and textures only through these three classes; the one implementation is
// OpenGL (device/opengl_device.h). Parts still draw with OpenGL directly.
//
//   Device->SetContext(Device->MainContext);
//   Device->SetMatrixMode(mmProjection); Device->LoadIdentity(); Device->Perspective(60, aspect, 1, 1000);
//   Device->SetTexture(0, tex); Device->SetTextureEnv(0, teModulate); Device->ApplyTextures();
//   double t = Device->Timing->DemoTime();
//
// The arguments that select something (matrix modes, context kinds, clear bits, texture
// environments, coordinate generation, texture kinds and formats) are bytes with the
// fixed values named below; an unnamed value is passed on as the byte it is.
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

// Matrix modes of SetMatrixMode, SetMatrix and GetMatrix.
enum TMatrixMode : uint8_t {
  mmProjection = 0,
  mmModelview = 1,
  mmSecondModelview = 2,  // 2 … 4 all select the second modelview matrix
  mmTexture0 = 5,         // 5 … 8: the texture matrix of unit 0 … 3
};

// What CreateContext makes.
enum TContextKind : uint8_t {
  ckWindow = 0,        // a context on the window
  ckRenderTarget = 1,  // an off-screen buffer to render a texture into
};

// Buffers of Clear, combined with |.
enum TClearBits : uint8_t {
  cbColor = 1,
  cbDepth = 2,
  cbStencil = 4,
};

// How a texture unit combines its texture with the incoming colour (SetTextureEnv).
enum TTextureEnvMode : uint8_t {
  teReplace = 0,
  teDecal = 1,
  teModulate = 2,
  teBlend = 3,
  teAdd = 4,
};

// Texture-coordinate generation (SetTexGen): the coordinates, and the modes.
enum TTexCoord : uint8_t { tcS = 0, tcT = 1, tcR = 2, tcQ = 3 };
enum TTexGenMode : uint8_t {
  tgOff = 0,
  tgSphereMap = 1,
};

// Texture kinds.
enum TTextureKind : uint8_t {
  tk1D = 0,
  tk2D = 1,
  tk3D = 2,
  tkCubeMap = 3,
};

// Layouts of the pixels a texture's buffers hold (the numbers between are unused).
enum TSourceFormat : uint8_t {
  sfAlpha = 0,      // 1 byte per pixel
  sfLuminance = 1,  // 1 byte per pixel
  sfRGB = 4,        // 3 bytes per pixel: red, green, blue
  sfRGBA = 5,       // 4 bytes per pixel: red, green, blue, alpha
};

// Formats the graphics API stores a texture in.
enum TInternalFormat : uint8_t {
  ifAlpha8 = 0,
  ifLuminance = 1,
  ifRGB5 = 2,
  ifRGBA4 = 3,
  ifRGB8 = 4,
  ifRGBA8 = 5,
};

// The description of a context to create.
struct TContextRequest {
  bool Fullscreen = false;  // make the target window cover the screen (window contexts only)
  int32_t Width = 0;        // size of the surface in pixels
  int32_t Height = 0;
  int32_t ColorBits = 0;    // asked of an off-screen buffer's pixel format
  int32_t DepthBits = 0;
  bool ShareLists = false;  // an off-screen context shares objects with the context current at its creation
};

// The description of a texture to create, fields in CreateTexture's order.
struct TTextureRequest {
  int32_t Width = 0;   // sizes below 1 make a side of 1 (a render target keeps the size asked)
  int32_t Height = 0;
  int32_t Depth = 1;
  int32_t MipLevels = 1;  // 0: uploads build a full mipmap chain; other counts: none
  uint8_t SourceFormat = sfRGBA;
  uint8_t InternalFormat = ifRGBA8;
  uint8_t Kind = tk2D;
  WsWindow* RenderTargetWindow = nullptr;  // given: the texture gets an off-screen render target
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
  uint8_t TextureEnv[kUnits] = {};       // TTextureEnvMode of each unit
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
  // A TMatrixMode.
  virtual void SetMatrixMode(uint8_t mode);
  // `kind` is a TContextKind. Returns the new context (owned by the device) or null.
  virtual T3dContext* CreateContext(WsWindow* window, uint8_t kind, const TContextRequest& request) = 0;
  virtual void ReleaseDisplayMode() = 0;
  virtual void SetViewport(const TViewportRect& rect) = 0;
  virtual void SetTexture(uint8_t unit, T3dTexture* texture);
  virtual void SetTextureEnv(uint8_t unit, uint8_t mode);
  // `coordinate` a TTexCoord, `mode` a TTexGenMode.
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
  // TClearBits combined.
  virtual void Clear(uint8_t buffers) = 0;
  // A texture with allocated pixel storage and, when the request names a window, an
  // off-screen render target of the requested size. The device owns it.
  //   Device->CreateTexture({.Width = 256, .Height = 256, .SourceFormat = sfRGB, .InternalFormat = ifRGB8});
  virtual T3dTexture* CreateTexture(const TTextureRequest& request) = 0;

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
  virtual uint8_t GetKind() = 0;          // a TTextureKind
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
