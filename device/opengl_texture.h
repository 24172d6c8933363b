// opengl_texture.h: textures as OpenGL texture objects with pixel buffers in memory.
//
// A texture owns plain pixel buffers the caller fills, and uploads them on request,
// with or without a mipmap chain. It may own a render target: an off-screen context
// whose picture CopyFromContext copies into the texture.
//
//   T3dTexture* tex = Device->CreateTexture({.Width = 256, .Height = 256, .SourceFormat = sfRGBA,
//                                            .InternalFormat = ifRGBA8});
//   memcpy(tex->Pixels(), rgba, 256 * 256 * 4);
//   tex->Repeat = true; tex->Linear = true; tex->SetMipmapped(false);
//   tex->Upload();
//
// Parameters and pixels reach OpenGL only in Upload; later changes to Repeat, Linear,
// Mipmapped or the pixels take effect at the next Upload. Non-repeating textures use
// GL_CLAMP (the border colour blends in at the edges), not clamp-to-edge.
// Source formats (TSourceFormat) and internal formats (TInternalFormat) are named in
// device/device.h; the internal ones map to GL_ALPHA8 … GL_RGBA8 in their order.
// Main thread only, with a context current that sees the texture object.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "device/device.h"

// Zeroed memory from calloc, its elements left as they come: the system hands out a
// large block as fresh pages that already read zero, so the part of a pixel buffer
// that is never written costs neither writes nor page faults (a 2048x1024 RGBA
// picture's buffer is 16 MB, of which only the first half is filled).
template <class T>
struct TZeroedAllocator {
  static_assert(std::is_trivial_v<T>, "zero bytes must be a valid T");
  using value_type = T;
  TZeroedAllocator() = default;
  template <class U>
  TZeroedAllocator(const TZeroedAllocator<U>&) {}
  T* allocate(size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) { std::free(p); }
  // A new element without a value is the zero calloc gave.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const TZeroedAllocator<U>&) const { return true; }
};

using TPixelBuffer = std::vector<uint8_t, TZeroedAllocator<uint8_t>>;

class T3dOpenGLTexture : public T3dTexture {
 public:
  std::vector<TPixelBuffer> Images;          // one buffer, or six for a cube map (+X −X +Y −Y +Z −Z)
  uint32_t TextureName = 0;                  // the OpenGL object; 0 before the first Upload
  int32_t Width = 0, Height = 0, Depth = 0;
  uint8_t Kind = 0;
  int32_t ImageIndex = 0;
  bool Mipmapped = false;
  uint8_t SourceFormat = 0;
  uint8_t InternalFormat = 0;
  T3dContext* RenderContext = nullptr;
  bool Uploading = false;                    // true only while Upload runs

  bool IsMipmapped() override { return Mipmapped; }
  int32_t GetDepth() override { return Depth; }
  uint8_t GetInternalFormat() override { return InternalFormat; }
  int32_t GetHeight() override { return Height; }
  uint8_t GetSourceFormat() override { return SourceFormat; }
  int32_t GetWidth() override { return Width; }
  // Null when no buffer is allocated at ImageIndex.
  uint8_t* Pixels() override;
  int32_t GetImageIndex() override { return ImageIndex; }
  int32_t GetLastImage() override { return static_cast<int32_t>(Images.size()) - 1; }
  uint8_t GetKind() override { return Kind; }
  T3dContext* GetRenderContext() override { return RenderContext; }
  void SetMipmapped(bool mipmapped) override { Mipmapped = mipmapped; }
  void SetDepth(int32_t depth) override { Depth = depth; }
  void SetInternalFormat(uint8_t format) override { InternalFormat = format; }
  void SetHeight(int32_t height) override { Height = height; }
  void SetSourceFormat(uint8_t format) override { SourceFormat = format; }
  void SetWidth(int32_t width) override { Width = width; }
  void SetImageIndex(int32_t index) override { ImageIndex = index; }
  void SetKind(uint8_t kind) override { Kind = kind; }
  void SetRenderContext(T3dContext* context) override { RenderContext = context; }
  // Binds the object; during Upload also sends wrap and filter parameters and pixels.
  void Bind() override;
  // Deletes the previous object, if any, and makes a new one from the buffers.
  void Upload() override;
  // When RenderContext is the device's current context: the current picture
  // (GetWidth × GetHeight of the device) into the texture's lower-left corner.
  void CopyFromContext() override;
  // Zero-filled buffers: six of W×H×D×bpp bytes for a cube map, else one of twice that.
  void Allocate() override;

  // Bytes per pixel of a source format (0 for a format with no upload defined).
  static int BytesPerPixel(uint8_t sourceFormat);
  // The OpenGL target of a kind (GL_TEXTURE_2D for tk2D, …).
  static uint32_t TargetOfKind(uint8_t kind);

 private:
  void SetWrapAndFilters(uint32_t target);
  void UploadImages(uint32_t target);
};
