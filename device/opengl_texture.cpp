#include "device/opengl_texture.h"

#include "platform/gl_api.h"
#include "platform/gl_sampling.h"

namespace {

constexpr GLenum kTargets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP};
constexpr GLenum kInternalFormats[] = {GL_ALPHA8, GL_LUMINANCE, GL_RGB5, GL_RGBA4, GL_RGB8, GL_RGBA8};
constexpr int kCubeFaces = 6;

// The GL pixel format of a source format, 0 where no upload is defined.
GLenum PixelFormatOf(uint8_t sourceFormat) {
  switch (sourceFormat) {
    case sfAlpha: return GL_ALPHA;
    case sfLuminance: return GL_LUMINANCE;
    case sfRGB: return GL_RGB;
    case sfRGBA: return GL_RGBA;
    default: return 0;
  }
}

}  // namespace

int T3dOpenGLTexture::BytesPerPixel(uint8_t sourceFormat) {
  switch (sourceFormat) {
    case sfAlpha:
    case sfLuminance: return 1;
    case sfRGB: return 3;
    case sfRGBA: return 4;
    default: return 0;
  }
}

uint32_t T3dOpenGLTexture::TargetOfKind(uint8_t kind) { return kind < 4 ? kTargets[kind] : 0; }

uint8_t* T3dOpenGLTexture::Pixels() {
  if (ImageIndex < 0 || ImageIndex >= static_cast<int32_t>(Images.size())) return nullptr;
  TPixelBuffer& image = Images[ImageIndex];
  return image.empty() ? nullptr : image.data();
}

// A non-cube buffer holds twice the image. Buffers start zeroed, so a render target
// uploaded before anything was drawn into it is black, not leftover memory.
void T3dOpenGLTexture::Allocate() {
  Uploading = false;
  const size_t size = size_t(std::max(Width, 0)) * size_t(std::max(Height, 0)) * size_t(std::max(Depth, 0)) *
                      size_t(BytesPerPixel(SourceFormat));
  Images.clear();
  // Each buffer made in place: a copy of one would write every byte.
  if (Kind == tkCubeMap) {
    for (int face = 0; face < kCubeFaces; ++face) Images.emplace_back(size);
  } else {
    Images.emplace_back(2 * size);
  }
  ImageIndex = 0;
}

void T3dOpenGLTexture::Upload() {
  const GLenum target = TargetOfKind(Kind);
  if (!target) return;
  if (TextureName != 0) gl->DeleteTextures(1, &TextureName);
  GLuint name = 0;
  gl->GenTextures(1, &name);
  gl->BindTexture(target, name);
  Uploading = true;
  Bind();
  Uploading = false;
  TextureName = name;
}

// Outside an upload this only binds. An object that does not exist yet (name 0) is
// the context's default texture, which then receives the parameters and pixels.
void T3dOpenGLTexture::Bind() {
  const GLenum target = TargetOfKind(Kind);
  if (!target) return;
  if (!Uploading) {
    gl->BindTexture(target, TextureName);
    if (TextureName != 0) return;
  }
  SetWrapAndFilters(target);
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  UploadImages(target);
}

void T3dOpenGLTexture::SetWrapAndFilters(uint32_t target) {
  const int dimensions = Kind == tk1D ? 1 : Kind == tk3D ? 3 : 2;
  GlSetWrapAndFilters(target, dimensions, Repeat, Linear, Mipmapped);
}

// Pixels are sent for two-dimensional textures and cube maps; the other kinds and
// source formats without a defined layout get an object without an image.
void T3dOpenGLTexture::UploadImages(uint32_t target) {
  const GLenum format = PixelFormatOf(SourceFormat);
  if (Images.empty() || Images[0].empty() || !format || (Kind != tk2D && Kind != tkCubeMap)) return;
  const GLint internal = InternalFormat < 6 ? GLint(kInternalFormats[InternalFormat]) : GLint(format);
  auto send = [&](GLenum imageTarget, const TPixelBuffer& image) {
    if (image.empty()) return;
    if (Mipmapped) {
      gl->gluBuild2DMipmaps(imageTarget, internal, Width, Height, format, GL_UNSIGNED_BYTE, image.data());
    } else {
      gl->TexImage2D(imageTarget, 0, internal, Width, Height, 0, format, GL_UNSIGNED_BYTE, image.data());
    }
  };
  if (Kind == tkCubeMap) {
    for (int face = 0; face < kCubeFaces && face < static_cast<int>(Images.size()); ++face) {
      send(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, Images[face]);
    }
  } else {
    send(target, Images[0]);
  }
}

void T3dOpenGLTexture::CopyFromContext() {
  if (!RenderContext || !Device || RenderContext != Device->CurrentContext) return;
  const GLenum target = TargetOfKind(Kind);
  if (!target) return;
  gl->BindTexture(target, TextureName);
  gl->CopyTexSubImage2D(target, 0, 0, 0, 0, 0, Device->GetWidth(), Device->GetHeight());
}
