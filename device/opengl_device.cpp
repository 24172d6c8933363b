#include "device/opengl_device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "device/opengl_context.h"
#include "device/opengl_texture.h"
#include "platform/gl_api.h"
#include "platform/gl_sampling.h"
#include "platform/window_system.h"

namespace {

constexpr GLenum kModelview1 = 0x850A;      // GL_MODELVIEW1_EXT: the second modelview matrix
constexpr GLenum kGluVersion = 100800;      // GLU_VERSION
constexpr GLenum kGluExtensions = 100801;   // GLU_EXTENSIONS

// Device tables, written once.
constexpr GLenum kTexGenSwitches[] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
constexpr GLenum kTexGenCoordinates[] = {GL_S, GL_T, GL_R, GL_Q};
constexpr int kMaxDrivenUnits = 4;

GLenum UnitName(int unit) { return GL_TEXTURE0_ARB + unit; }

// glMatrixMode of a device matrix mode, 0 for modes that only store.
constexpr uint8_t kLastTextureMatrix = mmTexture0 + 3;

GLenum MatrixModeOf(uint8_t mode) {
  if (mode == mmProjection) return GL_PROJECTION;
  if (mode == mmModelview) return GL_MODELVIEW;
  if (mode < mmTexture0) return kModelview1;
  if (mode <= kLastTextureMatrix) return GL_TEXTURE;
  return 0;
}

GLbitfield ClearMaskOf(uint8_t buffers) {
  GLbitfield mask = 0;
  if (buffers & cbColor) mask |= GL_COLOR_BUFFER_BIT;
  if (buffers & cbDepth) mask |= GL_DEPTH_BUFFER_BIT;
  if (buffers & cbStencil) mask |= GL_STENCIL_BUFFER_BIT;
  return mask;
}

std::string GlText(const GLubyte* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

bool EnvironmentSaysNoPBuffer() {
  const char* value = std::getenv("DUSKWAVE_NO_PBUFFER");
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace

T3dOpenGLDevice::T3dOpenGLDevice(PerfCounter* counter)
    : T3dDevice(counter),
      ContextFactory(&T3dOpenGLDevice::WindowFactory),
      NoPBuffer(EnvironmentSaysNoPBuffer()) {}

T3dOpenGLDevice::~T3dOpenGLDevice() {
  DisplayMode.reset();
  CurrentContext = nullptr;
  MainContext = nullptr;
  // Texture objects go with the last context sharing them; only the buffers are ours.
  textures_.clear();
  // Render targets first, the main context (made first) last: the fallback targets
  // borrow its rendering context.
  while (!contexts_.empty()) contexts_.pop_back();
}

template <typename T>
T* T3dOpenGLDevice::Keep(std::unique_ptr<T> object) {
  T* kept = object.get();
  if constexpr (std::is_base_of_v<T3dContext, T>) {
    contexts_.push_back(std::move(object));
  } else {
    textures_.push_back(std::move(object));
  }
  return kept;
}

// ---- contexts ----------------------------------------------------------------------

void T3dOpenGLDevice::SetContext(T3dContext* context) {
  T3dDevice::SetContext(context);
  if (!context) return;
  auto* opengl = dynamic_cast<T3dOpenglContext*>(context);
  if (opengl && opengl->HasBars()) {
    ClearBars(*opengl);
    TViewportRect picture = opengl->PictureRect();
    picture.Scissor = true;  // clears stay inside the picture
    SetViewport(picture);
    return;
  }
  SetViewport({0, 0, GetWidth(), GetHeight(), 0.0f, 1.0f, opengl && opengl->FixedSize});
}

// The two bars beside the picture black. Done whenever the context is made current, as
// the fallback render targets draw into the corner of the same back buffer.
void T3dOpenGLDevice::ClearBars(T3dOpenglContext& context) {
  int32_t width = 0, height = 0;
  context.Window->GetClientSize(&width, &height);
  const TViewportRect p = context.PictureRect();
  const TViewportRect bars[2] = {
      p.X > 0 ? TViewportRect{0, 0, p.X, height} : TViewportRect{0, 0, width, p.Y},
      p.X > 0 ? TViewportRect{p.X + p.Width, 0, width - p.X - p.Width, height}
              : TViewportRect{0, p.Y + p.Height, width, height - p.Y - p.Height}};
  GLfloat saved[4] = {};
  gl->GetFloatv(GL_COLOR_CLEAR_VALUE, saved);
  gl->ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  gl->Enable(GL_SCISSOR_TEST);
  for (const TViewportRect& bar : bars) {
    gl->Scissor(bar.X, bar.Y, bar.Width, bar.Height);
    gl->Clear(GL_COLOR_BUFFER_BIT);
  }
  gl->ClearColor(saved[0], saved[1], saved[2], saved[3]);
}

bool T3dOpenGLDevice::LoadLibraries() {
  std::string error;
  if (GlLoadLibraries(error)) return true;
  lastError_ = error;
  return false;
}

T3dContext* T3dOpenGLDevice::CreateContext(WsWindow* window, uint8_t kind, const TContextRequest& request) {
  lastError_.clear();
  if (!LoadLibraries()) return nullptr;
  if (kind == ckRenderTarget && FirstContext) {
    lastError_ = "a render target needs the main context first";
    return nullptr;
  }
  if (request.Fullscreen) FitWindowToDesktop(window, request);
  T3dContext* result = (this->*ContextFactory)(window, kind, request);
  if (FirstContext && result) StartMainContext(result);
  return result;
}

// The wanted display mode is recorded, not applied: the window covers the desktop at
// its current resolution.
void T3dOpenGLDevice::FitWindowToDesktop(WsWindow* window, const TContextRequest& request) {
  if (!DisplayMode && request.Width > 0 && request.Height > 0) {
    DisplayMode = std::make_unique<TResChange>();
    DisplayMode->SetWidth(request.Width);
    DisplayMode->SetHeight(request.Height);
    DisplayMode->SetBitsPerPixel(request.ColorBits);
  }
  if (!window) return;
  window->MakeBorderless();
  int32_t width = 0, height = 0;
  window->GetDesktopSize(&width, &height);
  window->MoveToTop(0, 0, width, height);
}

void T3dOpenGLDevice::StartMainContext(T3dContext* context) {
  MainContext = context;
  SetContext(context);
  context->Activate();
  GlLoadExtensions(&WsGetProcAddress);
  ReadDriverProperties();
  HasPBuffers = !NoPBuffer && WsPbuffersAvailable(context->DC);
  if (HasPBuffers) ContextFactory = &T3dOpenGLDevice::OffscreenFactory;
  gl->Enable(GL_DEPTH_TEST);
  FirstContext = false;
}

void T3dOpenGLDevice::ReadDriverProperties() {
  GLVersion = GlText(gl->GetString(GL_VERSION));
  GLExtensions = GlText(gl->GetString(GL_EXTENSIONS));
  GLUVersion = GlText(gl->gluGetString(kGluVersion));
  GLUExtensions = GlText(gl->gluGetString(kGluExtensions));
  WindowSystemExtensions = MainContext ? WsGetExtensionsString(MainContext->DC) : "";
  // A listed extension whose entry point is missing counts as absent.
  HasMultitexture = GlExtensionListed(GLExtensions.c_str(), "GL_ARB_multitexture") && gl->ActiveTextureARB;
  HasVertexArrayRange = GlExtensionListed(GLExtensions.c_str(), "GL_NV_vertex_array_range");
}

T3dContext* T3dOpenGLDevice::WindowFactory(WsWindow* window, uint8_t, const TContextRequest& request) {
  if (!FirstContext && MainContext) return MakeFallbackTarget(window, request);
  return MakeMainContext(window);
}

T3dContext* T3dOpenGLDevice::MakeMainContext(WsWindow* window) {
  if (!window || !window->GetDC()) {
    lastError_ = "no window to create the OpenGL context on";
    return nullptr;
  }
  WsSurface* dc = window->GetDC();
  if (!PixelFormats) {
    PixelFormats = std::make_unique<T3dOpenglPixelformats>();
    PixelFormats->Enumerate(dc);
  }
  if (PixelFormats->Count() == 0) {
    lastError_ = "the window offers no OpenGL pixel format (an RGB config with a depth buffer is needed)";
    return nullptr;
  }
  PixelFormats->SortByKeys(T3dPixelformats::kWindowRanking);
  auto context = std::make_unique<T3dOpenglContext>();
  context->SetDevice(this);
  context->SetDC(dc);
  context->Window = window;
  context->SetPixelFormat(PixelFormats->Get(0)->Index);
  // A main context that cannot draw is no context at all.
  if (!context->RC) {
    lastError_ = "cannot create the window's OpenGL context with pixel format " +
                 std::to_string(context->PixelFormatIndex) + ": " + context->CreationError;
    return nullptr;
  }
  return Keep(std::move(context));
}

// Draws with the main context into the lower-left corner of the window's back buffer.
T3dContext* T3dOpenGLDevice::MakeFallbackTarget(WsWindow* window, const TContextRequest& request) {
  auto* main = static_cast<T3dOpenglContext*>(MainContext);
  if (!window) window = main->Window;
  auto context = std::make_unique<T3dOpenglContext>();
  context->SetDevice(this);
  context->SetDC(window ? window->GetDC() : main->DC);
  context->Window = window;
  context->FixedSize = true;
  context->SetWidth(request.Width);
  context->SetHeight(request.Height);
  context->RC = main->RC;
  context->OwnsRC = false;
  return Keep(std::move(context));
}

T3dContext* T3dOpenGLDevice::OffscreenFactory(WsWindow* window, uint8_t kind, const TContextRequest& request) {
  if (kind != ckRenderTarget) {
    lastError_ = "only render targets can be created once the main context exists";
    return nullptr;
  }
  auto context = std::make_unique<T3dPBufferContext>();
  context->SetDevice(this);
  context->Window = window;
  context->Init(request);
  if (!context->Created) {
    lastError_ = "cannot create an off-screen buffer of " + std::to_string(request.Width) + " x " +
                 std::to_string(request.Height) + " pixels: " + context->CreationError;
    // A buffer without a context of its own cannot be used at all; one that never got
    // a buffer stays, and drawing into it has no effect.
    if (context->PBuffer) return nullptr;
  }
  return Keep(std::move(context));
}

void T3dOpenGLDevice::ReleaseDisplayMode() { DisplayMode.reset(); }

// ---- viewport and matrices ---------------------------------------------------------

std::vector<T3dContext*> T3dOpenGLDevice::ContextsWithOwnState() const {
  std::vector<T3dContext*> result;
  for (const std::unique_ptr<T3dContext>& context : contexts_) {
    const auto* opengl = dynamic_cast<const T3dOpenglContext*>(context.get());
    if (opengl && opengl->RC && opengl->OwnsRC) result.push_back(context.get());
  }
  return result;
}

void T3dOpenGLDevice::SaveStates() {
  if (saved_) return;
  saved_ = std::make_unique<TSavedBookkeeping>();
  saved_->MatrixMode = MatrixMode;
  std::copy(std::begin(Textures), std::end(Textures), std::begin(saved_->Textures));
  std::copy(std::begin(TextureEnv), std::end(TextureEnv), std::begin(saved_->TextureEnv));
  std::copy(&TexGen[0][0], &TexGen[0][0] + kUnits * 4, &saved_->TexGen[0][0]);
  T3dContext* current = CurrentContext;
  for (T3dContext* context : ContextsWithOwnState()) {
    SetContext(context);
    TSavedMatrices& matrices = saved_->Matrices.emplace_back();
    gl->GetFloatv(GL_PROJECTION_MATRIX, matrices.Projection);
    gl->GetFloatv(GL_MODELVIEW_MATRIX, matrices.Modelview);
    gl->PushAttrib(GL_ALL_ATTRIB_BITS);
    gl->PushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  }
  SetContext(current);
}

void T3dOpenGLDevice::RestoreStates() {
  if (!saved_) return;
  T3dContext* current = CurrentContext;
  const std::vector<T3dContext*> contexts = ContextsWithOwnState();
  for (size_t i = 0; i < contexts.size() && i < saved_->Matrices.size(); ++i) {
    SetContext(contexts[i]);
    // Loaded before the attributes come back, which restore the matrix mode.
    gl->MatrixMode(GL_PROJECTION);
    gl->LoadMatrixf(saved_->Matrices[i].Projection);
    gl->MatrixMode(GL_MODELVIEW);
    gl->LoadMatrixf(saved_->Matrices[i].Modelview);
    gl->PopClientAttrib();
    gl->PopAttrib();
  }
  MatrixMode = saved_->MatrixMode;
  std::copy(std::begin(saved_->Textures), std::end(saved_->Textures), std::begin(Textures));
  std::copy(std::begin(saved_->TextureEnv), std::end(saved_->TextureEnv), std::begin(TextureEnv));
  std::copy(&saved_->TexGen[0][0], &saved_->TexGen[0][0] + kUnits * 4, &TexGen[0][0]);
  saved_.reset();
  SetContext(current);
}

void T3dOpenGLDevice::FinishContexts() {
  T3dContext* current = CurrentContext;
  for (T3dContext* context : ContextsWithOwnState()) {
    SetContext(context);
    gl->Finish();
  }
  SetContext(current);
}

void T3dOpenGLDevice::SetViewport(const TViewportRect& r) {
  gl->Viewport(r.X, r.Y, r.Width, r.Height);
  gl->Scissor(r.X, r.Y, r.Width, r.Height);
  gl->DepthRange(r.MinDepth, r.MaxDepth);
  if (r.Scissor) {
    gl->Enable(GL_SCISSOR_TEST);
  } else {
    gl->Disable(GL_SCISSOR_TEST);
  }
}

void T3dOpenGLDevice::ResetViewport() {
  if (!CurrentContext || !CurrentContext->Window) return;
  int32_t width = 0, height = 0;
  CurrentContext->Window->GetClientSize(&width, &height);
  GLfloat range[2] = {0, 1};
  gl->GetFloatv(GL_DEPTH_RANGE, range);
  SetViewport({0, 0, width, height, range[0], range[1], false});
}

void T3dOpenGLDevice::SetMatrixMode(uint8_t mode) {
  T3dDevice::SetMatrixMode(mode);
  const GLenum glMode = MatrixModeOf(mode);
  if (!glMode) return;
  gl->MatrixMode(glMode);
  if (glMode == GL_TEXTURE && HasMultitexture) gl->ActiveTextureARB(UnitName(mode - mmTexture0));
}

void T3dOpenGLDevice::Perspective(float fovY, float aspect, float zNear, float zFar) {
  gl->gluPerspective(fovY, aspect, zNear, zFar);
}

void T3dOpenGLDevice::LoadIdentity() { gl->LoadIdentity(); }

void T3dOpenGLDevice::Translate(float x, float y, float z) { gl->Translatef(x, y, z); }

void T3dOpenGLDevice::Rotate(float angle, float x, float y, float z) { gl->Rotatef(angle, x, y, z); }

void T3dOpenGLDevice::SetMatrix(uint8_t mode, const TMat4& m) {
  SetMatrixMode(mode);
  gl->LoadMatrixf(m.m);
}

// Modes without a readable matrix (the second modelview, unused texture units beyond
// four, anything else) give the identity, so `m` is always defined.
void T3dOpenGLDevice::GetMatrix(uint8_t mode, TMat4& m) {
  SetMatrixMode(mode);
  if (mode == mmProjection) {
    gl->GetFloatv(GL_PROJECTION_MATRIX, m.m);
  } else if (mode == mmModelview) {
    gl->GetFloatv(GL_MODELVIEW_MATRIX, m.m);
  } else if (mode >= mmTexture0 && mode <= kLastTextureMatrix) {
    if (HasMultitexture) gl->ActiveTextureARB(UnitName(mode - mmTexture0));
    gl->GetFloatv(GL_TEXTURE_MATRIX, m.m);
  } else {
    m = TMatrix::Identity();
  }
}

void T3dOpenGLDevice::Clear(uint8_t buffers) { gl->Clear(ClearMaskOf(buffers)); }

// ---- texture units -----------------------------------------------------------------

void T3dOpenGLDevice::SetTexture(uint8_t unit, T3dTexture* texture) {
  T3dDevice::SetTexture(unit, texture);
  TexturesDirty = true;
}

void T3dOpenGLDevice::DisableTargets(std::initializer_list<uint32_t> targets) {
  for (uint32_t target : targets) gl->Disable(target);
}

void T3dOpenGLDevice::ApplyTexGen(int unit) {
  for (int c = 0; c < 4; ++c) {
    const TTexGen& gen = TexGen[unit][c];
    if (gen.Enabled) {
      gl->Enable(kTexGenSwitches[c]);
    } else {
      gl->Disable(kTexGenSwitches[c]);
    }
    // Other non-zero modes switch generation on and keep the mode GL last had.
    if (gen.Mode == tgSphereMap) gl->TexGeni(kTexGenCoordinates[c], GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  }
}

void T3dOpenGLDevice::ApplyUnit(int unit) {
  gl->ActiveTextureARB(UnitName(unit));
  if (T3dTexture* texture = Textures[unit]) {
    if (GLenum mode = GlTextureEnvMode(TextureEnv[unit])) gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    texture->Bind();
    if (GLenum target = T3dOpenGLTexture::TargetOfKind(texture->GetKind())) gl->Enable(target);
  } else {
    DisableTargets({GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D, GL_TEXTURE_2D, GL_TEXTURE_1D});
  }
  ApplyTexGen(unit);
}

void T3dOpenGLDevice::ApplyTextures() {
  if (!TexturesDirty) return;
  if (HasMultitexture) {
    GLint units = 0;
    gl->GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    const int driven = std::min<int>(units, kMaxDrivenUnits);
    for (int unit = 0; unit < driven; ++unit) ApplyUnit(unit);
    gl->ActiveTextureARB(GL_TEXTURE0_ARB);
    return;
  }
  ApplyTexGen(0);
  if (T3dTexture* texture = Textures[0]) {
    texture->Bind();
    if (GLenum target = T3dOpenGLTexture::TargetOfKind(texture->GetKind())) gl->Enable(target);
    if (GLenum mode = GlTextureEnvMode(TextureEnv[0])) gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
  } else {
    DisableTargets({GL_TEXTURE_3D, GL_TEXTURE_2D, GL_TEXTURE_1D});
  }
}

// ---- textures ----------------------------------------------------------------------

T3dTexture* T3dOpenGLDevice::CreateTexture(const TTextureRequest& request) {
  auto texture = std::make_unique<T3dOpenGLTexture>();
  texture->SetWidth(std::max(1, request.Width));
  texture->SetHeight(std::max(1, request.Height));
  texture->SetDepth(std::max(1, request.Depth));
  texture->SetDevice(this);
  texture->SetKind(request.Kind);
  if (request.MipLevels == 0) texture->SetMipmapped(true);
  texture->SetInternalFormat(request.InternalFormat);
  texture->SetSourceFormat(request.SourceFormat);
  if (WsWindow* window = request.RenderTargetWindow)
    texture->SetRenderContext(CreateContext(window, ckRenderTarget,
                                            {.Width = request.Width, .Height = request.Height, .ColorBits = 32,
                                             .DepthBits = 24, .ShareLists = true}));
  texture->Allocate();
  return Keep(std::move(texture));
}
