// opengl_device.h: the OpenGL implementation of the rendering device.
//
// T3dOpenGLDevice loads OpenGL and GLU, creates the window's context (its pixel format
// ranked by device/pixel_formats.h), reads the driver's extensions once, and turns
// every device operation into OpenGL calls. After the first context it makes render
// targets as off-screen buffers (T3dPBufferContext) when the window system offers
// them, and otherwise as the fixed-size fallback in a corner of the window's back
// buffer. Setting NoPBuffer (or DUSKWAVE_NO_PBUFFER=1 in the environment) before the
// first context forces the fallback, as on a driver without off-screen buffers.
//
//   auto device = std::make_unique<T3dOpenGLDevice>();
//   T3dContext* main = device->CreateContext(window, ckWindow, {.Fullscreen = true, .Width = 640, .Height = 480,
//                                                               .ColorBits = 32, .DepthBits = 24, .ShareLists = true});
//   if (!main) die(device->LastError());
//
// The first context is made current, gets depth testing and becomes MainContext.
// Main thread only; the device's current context is current on that thread.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"
#include "device/pixel_formats.h"
#include "device/res_change.h"

class T3dOpenglContext;

class T3dOpenGLDevice : public T3dDevice {
 public:
  using TContextFactory = T3dContext* (T3dOpenGLDevice::*)(WsWindow* window, uint8_t kind,
                                                           const TContextRequest& request);

  std::unique_ptr<TResChange> DisplayMode;              // made for the first full-screen request
  std::unique_ptr<T3dOpenglPixelformats> PixelFormats;  // the window's formats, built once
  bool TexturesDirty = false;                           // set by SetTexture; never cleared
  bool FirstContext = true;
  TContextFactory ContextFactory = nullptr;

  // What the driver offers, read once after the first context is current.
  std::string GLVersion, GLExtensions, GLUVersion, GLUExtensions, WindowSystemExtensions;
  bool HasMultitexture = false;      // GL_ARB_multitexture with glActiveTextureARB
  bool HasVertexArrayRange = false;  // GL_NV_vertex_array_range
  bool HasPBuffers = false;          // off-screen buffers available (and not refused by NoPBuffer)

  // Behave as on a driver without off-screen buffers: render targets use the fallback.
  // Read when the first context is created; starts from DUSKWAVE_NO_PBUFFER=1.
  bool NoPBuffer = false;

  explicit T3dOpenGLDevice(PerfCounter* counter = nullptr);
  ~T3dOpenGLDevice() override;

  // Makes `context` current with the viewport on its whole surface, or, for a window
  // context with a PictureAspect, on its centred picture with the bars beside it black
  // and clears held to the picture.
  void SetContext(T3dContext* context) override;
  void SetMatrixMode(uint8_t mode) override;
  T3dContext* CreateContext(WsWindow* window, uint8_t kind, const TContextRequest& request) override;
  void ReleaseDisplayMode() override;
  void SetViewport(const TViewportRect& rect) override;
  void SetTexture(uint8_t unit, T3dTexture* texture) override;
  void ApplyTextures() override;
  void ResetViewport() override;
  void Perspective(float fovY, float aspect, float zNear, float zFar) override;
  void LoadIdentity() override;
  void Translate(float x, float y, float z) override;
  void Rotate(float angle, float x, float y, float z) override;
  void SetMatrix(uint8_t mode, const TMat4& m) override;
  void GetMatrix(uint8_t mode, TMat4& m) override;
  void Clear(uint8_t buffers) override;
  T3dTexture* CreateTexture(const TTextureRequest& request) override;

  // For drawing that must leave no trace (the runner's start-up rehearsal): SaveStates
  // pushes one attribute-stack level (server and client) and keeps the projection and
  // modelview matrices of every rendering context the device made, and its own
  // texture-unit and matrix-mode bookkeeping; RestoreStates puts all of it back. Texture
  // contents are not saved. Calls pair up and do not nest; the current context is kept.
  void SaveStates();
  void RestoreStates();
  // Waits for every rendering context's drawing to finish (glFinish in each; the current
  // context is kept). A software driver carries out a context's copies into a shared
  // texture only when that context is flushed, so a texture read or written from another
  // context in between sees, or is later overwritten by, the copy it has not made yet.
  void FinishContexts();

  // Why the last CreateContext returned no context ("cannot load OpenGL and GLU (…)",
  // "the window offers no pixel format", …); empty after a success.
  const std::string& LastError() const { return lastError_; }

  // The two factories ContextFactory switches between.
  T3dContext* WindowFactory(WsWindow* window, uint8_t kind, const TContextRequest& request);
  T3dContext* OffscreenFactory(WsWindow* window, uint8_t kind, const TContextRequest& request);

 private:
  void ClearBars(T3dOpenglContext& context);
  bool LoadLibraries();
  void FitWindowToDesktop(WsWindow* window, const TContextRequest& request);
  void ReadDriverProperties();
  void StartMainContext(T3dContext* context);
  T3dContext* MakeFallbackTarget(WsWindow* window, const TContextRequest& request);
  T3dContext* MakeMainContext(WsWindow* window);
  void ApplyUnit(int unit);
  void ApplyTexGen(int unit);
  void DisableTargets(std::initializer_list<uint32_t> targets);
  template <typename T>
  T* Keep(std::unique_ptr<T> object);

  // Each rendering context once: a fallback target borrows the main context's.
  std::vector<T3dContext*> ContextsWithOwnState() const;

  struct TSavedMatrices {
    float Projection[16] = {};
    float Modelview[16] = {};
  };
  struct TSavedBookkeeping {
    std::vector<TSavedMatrices> Matrices;  // per context of ContextsWithOwnState
    uint8_t MatrixMode = 0;
    T3dTexture* Textures[kUnits] = {};
    uint8_t TextureEnv[kUnits] = {};
    TTexGen TexGen[kUnits][4] = {};
  };
  std::unique_ptr<TSavedBookkeeping> saved_;  // set between SaveStates and RestoreStates

  std::string lastError_;
  std::vector<std::unique_ptr<T3dContext>> contexts_;  // every context made, freed with the device
  std::vector<std::unique_ptr<T3dTexture>> textures_;  // every texture made, freed with the device
};
