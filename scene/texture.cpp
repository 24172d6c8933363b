/*
 * Turns image files and embedded pixel data into tightly packed buffers, uploads them to GL and
 * binds them with a texture environment while the scene is painted. A load runs from LoadFromFile
 * through LoadFromStream into CopyPixels, which fills the fields that DrawTexture later uploads.
 * TexName decides what a paint costs: while it is 0, DrawTexture uploads on each call, and once
 * Prepare has set it a paint only binds the object. Each Action here pushes GL attributes that the
 * matching PostAction pops, so the two must run in pairs or the attribute stack drifts.
 */
#include "scene/texture.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/gl_sampling.h"
#include "platform/image_decode.h"
#include "scene/capabilities.h"
#include "scene/debug.h"

DW_GR_DEFINE_NODE_CLASS(TgrTexmap, TgrTree);
DW_GR_DEFINE_NODE_CLASS(TgrTexMap2d, TgrTexmap);
DW_GR_DEFINE_NODE_CLASS(TgrTexEnv, TgrTree);
DW_GR_DEFINE_NODE_CLASS(TgrTexEnvSimple, TgrTexEnv);
DW_GR_DEFINE_NODE_CLASS(TgrTexture, TgrTree);

namespace {

// The side a texture gets for an image side: powers of two stay, anything else goes
// up to the next power of two (300 -> 512, 257 -> 512, 256 -> 256).
int RoundUpToPowerOfTwo(int side) {
  // Doubling from 1 means that a side of 1 or less gives 1.
  int rounded = 1;
  while (rounded < side) rounded *= 2;
  return rounded;
}

// Gives whole bytes for an output pixel: 1, 4 and 8 bits take 1, 15 and 16 take 2, 24 takes 3 and
// 32 takes 4. Depths outside that list also get an answer (48 gives 4), so CopyPixels checks
// SupportedBitmapDepth first.
int BytesPerPixelOf(int bitsPerPixel) {
  return bitsPerPixel <= 8 ? 1 : bitsPerPixel <= 16 ? 2 : bitsPerPixel <= 25 ? 3 : 4;
}

uint32_t GLFormatOf(int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: return GL_ALPHA;
    case 2: return GL_RGB5;
    case 3: return GL_RGB;
    default: return GL_RGBA;
  }
}

// Bytes per pixel GL reads for an upload of `format`; 0 for formats we do not upload.
size_t UploadBytesPerPixel(uint32_t format) {
  switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    // GL_RGB5 ends up here, so DrawTexture computes a need of 0 bytes for a 15- or 16-bit image
    // and skips the upload.
    default: return 0;
  }
}

bool SupportedBitmapDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// One bitmap row of Width pixels turned into tightly packed Pixels bytes.
void ConvertRow(const uint8_t* row, size_t rowBytes, int width, int bytesPerPixel, uint8_t* out) {
  switch (bytesPerPixel) {
    case 1:  // grey (or palette indexes) stays as it is
      // Below 8 bits a source row has fewer bytes than pixels, so the smaller count keeps the copy
      // inside the row; the rest of the output row keeps the zeros it was created with.
      std::memcpy(out, row, std::min(rowBytes, size_t(width)));
      break;
    case 3:  // B, G, R -> R, G, B
      for (int x = 0; x < width; ++x, row += 3, out += 3) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
      }
      break;
    case 4:  // B, G, R, A -> R, G, B, A
      for (int x = 0; x < width; ++x, row += 4, out += 4) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
        out[3] = row[3];
      }
      break;
    default:  // 15/16-bit bitmaps are not converted; their buffer stays zero
      break;
  }
}

}  // namespace

// ---- TgrTexmap: loading ------------------------------------------------------------

void TgrTexmap::LoadFromFile(const std::string& fileName, int width, int height) {
  Checkpoint("Reading texture:" + fileName);
  try {
    TStream stream = TStream::FromFile(fileName);
    LoadFromStream(stream, width, height);
    // LoadFromStream catches its own errors and knows no file name, so the name is put in front
    // here. Errors from FromFile arrive in the catch below and already carry the full path.
    if (!LastLoadError.empty()) LastLoadError = fileName + ": " + LastLoadError;
  } catch (const std::exception& e) {
    LastLoadError = e.what();
  }
}

void TgrTexmap::LoadFromStream(TStream& stream, int width, int height) {
  try {
    ImageData image;
    std::string error;
    if (!ImageDecode(stream.Data() + stream.Position(), stream.Remaining(), image, error)) {
      LastLoadError = error.empty() ? "cannot decode the image" : error;
      return;
    }
    // The decoder was handed everything up to the end, so the stream counts as used up. After a
    // failed decode the position has not moved.
    stream.Seek(stream.Size());
    if (image.Width <= 0 || image.Height <= 0) {
      LastLoadError = "the image is empty";
      return;
    }
    int textureWidth = RoundUpToPowerOfTwo(image.Width);
    int textureHeight = RoundUpToPowerOfTwo(image.Height);
    if (width > 0) textureWidth = width;
    if (height > 0) textureHeight = height;
    // A picture that already has the texture's size is copied as it is, unfiltered.
    const bool fits = textureWidth == image.Width && textureHeight == image.Height;
    // Moving is fine although the message below still reads image.BitsPerPixel: the moving
    // overload empties the bitmap only on success, and a refusal leaves it intact.
    const bool copied =
        fits ? CopyPixels(std::move(image)) : CopyPixels(ImageStretch(image, textureWidth, textureHeight));
    if (copied)
      LastLoadError.clear();
    else
      LastLoadError = "unsupported pixel format (" + std::to_string(image.BitsPerPixel) + " bits per pixel)";
  } catch (const std::bad_alloc&) {
    LastLoadError = "out of memory for the image";
  } catch (const std::exception& e) {
    LastLoadError = e.what();
  }
}

// The whole conversion is prepared before the node changes, so a refused bitmap (or a
// failed allocation) leaves the old image in place instead of a size without pixels.
bool TgrTexmap::CopyPixels(const ImageData& bitmap) {
  const int bits = bitmap.BitsPerPixel;
  if (!SupportedBitmapDepth(bits) || bitmap.Width < 0 || bitmap.Height < 0) return false;
  // Rows start on whole bytes without further padding: 10 pixels of 1 bit take (10 + 7) / 8 = 2
  // bytes, and 10 pixels of 24 bits take 30.
  const size_t rowBytes = (size_t(bitmap.Width) * size_t(bits) + 7) / 8;
  if (bitmap.Scanlines.size() < rowBytes * size_t(bitmap.Height)) return false;

  const int bytesPerPixel = BytesPerPixelOf(bits);
  const size_t outRow = size_t(bitmap.Width) * size_t(bytesPerPixel);
  const size_t size = outRow * size_t(bitmap.Height);
  Checkpoint("REq mem of size:" + std::to_string(size));
  std::vector<uint8_t> pixels(size);
  for (int y = 0; y < bitmap.Height; ++y)
    ConvertRow(bitmap.Scanlines.data() + size_t(y) * rowBytes, rowBytes, bitmap.Width, bytesPerPixel,
               pixels.data() + size_t(y) * outRow);

  Width = bitmap.Width;
  Height = bitmap.Height;
  BitsPerPixel = uint8_t(bits);
  GLFormat = GLFormatOf(bytesPerPixel);
  Pixels = std::move(pixels);
  return true;
}

bool TgrTexmap::CopyPixels(ImageData&& bitmap) {
  const int bits = bitmap.BitsPerPixel;
  // Negative sides count as 0 here because converting them to size_t would give a huge number; the
  // test below then hands such a bitmap to the copying overload, which refuses it.
  const size_t size = size_t(std::max(bitmap.Width, 0)) * size_t(std::max(bitmap.Height, 0)) * size_t(bits / 8);
  // Depths such as 1, 4 or 16 bits need the row-by-row conversion, so they go to the copying
  // overload. It also does the refusing, which keeps the rules for bad bitmaps in one place.
  if ((bits != 8 && bits != 24 && bits != 32) || bitmap.Width < 0 || bitmap.Height < 0 ||
      bitmap.Scanlines.size() < size)
    return CopyPixels(static_cast<const ImageData&>(bitmap));
  Checkpoint("REq mem of size:" + std::to_string(size));
  // Unpadded rows of whole bytes: the bitmap's buffer already has Pixels' layout
  // except for the order of red and blue.
  bitmap.Scanlines.resize(size);
  const size_t step = size_t(bits / 8);
  // One-byte pixels have no p[2] of their own and are skipped. For 3 or 4 bytes, swapping the
  // first and third turns B, G, R into R, G, B and leaves alpha where it is.
  if (step > 1)
    for (uint8_t *p = bitmap.Scanlines.data(), *end = p + size; p < end; p += step) std::swap(p[0], p[2]);
  Width = bitmap.Width;
  Height = bitmap.Height;
  BitsPerPixel = uint8_t(bits);
  GLFormat = GLFormatOf(int(step));
  Pixels = std::move(bitmap.Scanlines);
  // The buffer has moved out, so the caller's bitmap is reset rather than left with a size that
  // has no rows behind it.
  bitmap = ImageData{};
  return true;
}

// Rows are taken as Height equal slices of the buffer, so a map whose BitsPerPixel
// disagrees with its buffer (an embedded image with odd channel sizes) is still
// flipped inside the buffer and never read past it.
void TgrTexmap::FlipRows() {
  // This also keeps a Height of 0 out of the division below.
  if (Height <= 1 || Pixels.empty()) return;
  const size_t rowBytes = Pixels.size() / size_t(Height);
  uint8_t* top = Pixels.data();
  uint8_t* bottom = Pixels.data() + (size_t(Height) - 1) * rowBytes;
  // The pointers meet in the middle: with 3 rows, rows 0 and 2 trade places and row 1 stays. If
  // the buffer has fewer bytes than Height, rowBytes is 0, both pointers are equal and nothing
  // moves.
  for (; top < bottom; top += rowBytes, bottom -= rowBytes) std::swap_ranges(top, top + rowBytes, bottom);
}

bool TgrTexmap::DrawTexture() { return false; }
bool TgrTexmap::Prepare(bool /*mipmap*/) { return false; }
bool TgrTexmap::FreePixels() { return false; }

// ---- TgrTexMap2d ---------------------------------------------------------------------

bool TgrTexMap2d::Read(TStream& stream, bool withHeader) {
  SkipChunkHeader(stream, withHeader);
  ReadNodeHead(stream);
  const int32_t embedded = stream.ReadInt32();
  if (embedded <= 0) {
    // An absolute Name replaces ImageFolder when the paths are joined. A failed load still returns
    // true, so the reason is found only in LastLoadError.
    LoadFromFile(ImageFolder.empty() ? Name : (std::filesystem::path(ImageFolder) / Name).string(), 0, 0);
    return true;
  }
  // Size errors are reported at the width field, where the bad values begin, not at the position
  // after all four fields.
  const size_t sizesAt = stream.Position();
  const int32_t width = stream.ReadInt32();
  const int32_t height = stream.ReadInt32();
  const int32_t bytesPerPixel = stream.ReadInt32();
  const int32_t bitsPerChannel = stream.ReadInt32();
  if (width < 0 || height < 0 || bytesPerPixel < 0)
    throw EStreamError("negative embedded image size " + std::to_string(width) + "x" + std::to_string(height) +
                           "x" + std::to_string(bytesPerPixel),
                       sizesAt);
  const uint64_t size = uint64_t(width) * uint64_t(bytesPerPixel) * uint64_t(height);
  // Checked before the buffer is allocated, so a false size in the file cannot ask for more memory
  // than the stream has bytes left.
  if (size > stream.Remaining())
    throw EStreamError("embedded image needs " + std::to_string(size) + " bytes, " +
                           std::to_string(stream.Remaining()) + " remain",
                       sizesAt);
  Width = width;
  Height = height;
  // For example, 8 bits per channel times 4 bytes per pixel gives 32.
  BitsPerPixel = uint8_t(uint8_t(bitsPerChannel) * uint8_t(bytesPerPixel));
  try {
    std::vector<uint8_t> pixels(size);
    stream.Read(pixels.data(), pixels.size());
    Pixels = std::move(pixels);
  } catch (const std::bad_alloc&) {
    Pixels.clear();
    return true;  // no buffer: the map binds without uploading
  }
  if (bytesPerPixel == 3) GLFormat = GL_RGB;
  if (bytesPerPixel == 4) GLFormat = GL_RGBA;
  // The flip and the two settings below must come before Prepare, which uploads the pixels and
  // sets wrapping and filtering from these fields; afterwards DrawTexture returns early and later
  // changes no longer reach GL.
  FlipRows();
  Linear = true;
  Repeat = false;
  Prepare(true);
  return true;
}

bool TgrTexMap2d::Write(TStreamWriter& /*stream*/, bool /*withHeader*/) { return false; }

bool TgrTexMap2d::Action() {
  gl->PushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
  gl->Enable(GL_TEXTURE_2D);
  CheckGLError("TgrTexmap.Action_1");
  // An unprepared map has TexName 0, so this binds GL's default texture object and DrawTexture
  // fills that one.
  gl->BindTexture(GL_TEXTURE_2D, TexName);
  DrawTexture();
  CheckGLError("TgrTexmap.Action_2");
  TgrTree::Action();
  return true;
}

bool TgrTexMap2d::PostAction() {
  // The children are finished first, while this map's texture state is still in force.
  TgrTree::PostAction();
  gl->PopAttrib();
  return true;
}

// Uploads only an image whose buffer holds everything GL will read for it.
bool TgrTexMap2d::DrawTexture() {
  if (TexName != 0) return true;
  GlSetWrapAndFilters(GL_TEXTURE_2D, 2, Repeat, Linear, Mipmap);
  CheckGLError("TgrTexmap.DrawTexture_1");
  CheckGLError("TgrTexmap.DrawTexture_2");
  // Rows are packed without padding. With GL's default alignment of 4, an RGB row of 3 pixels (9
  // bytes) would be read as 12 and the picture would shear.
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  CheckGLError("TgrTexmap.DrawTexture_3");
  // A 512x256 GL_RGB image needs 512 * 256 * 3 = 393216 bytes; with a shorter buffer GL would read
  // past its end.
  const size_t needed = size_t(std::max(Width, 0)) * size_t(std::max(Height, 0)) * UploadBytesPerPixel(GLFormat);
  if (!Pixels.empty() && needed > 0 && Pixels.size() >= needed) {
    // gluBuild2DMipmaps creates the whole chain of levels, while TexImage2D fills level 0 only.
    if (Mipmap)
      gl->gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(GLFormat), Width, Height, GLFormat, GL_UNSIGNED_BYTE,
                            Pixels.data());
    else
      gl->TexImage2D(GL_TEXTURE_2D, 0, GLint(GLFormat), Width, Height, 0, GLFormat, GL_UNSIGNED_BYTE,
                     Pixels.data());
  }
  CheckGLError("TgrTexmap.DrawTexture_4");
  return true;
}

// Load the image before calling this: TexName is set even when Pixels is empty, and from then on
// DrawTexture uploads nothing. A second call binds the existing object again without a new upload.
bool TgrTexMap2d::Prepare(bool mipmap) {
  Mipmap = mipmap;
  if (!gl->GenTextures) return false;  // no GL loaded: nothing to make the object with
  GLuint name = TexName;
  if (name == 0) gl->GenTextures(1, &name);
  gl->BindTexture(GL_TEXTURE_2D, name);
  if (!Pixels.empty()) DrawTexture();  // uploads: TexName is still 0 here
  CheckGLError("TgrTexmap.Prepare");
  TexName = name;
  return true;
}

bool TgrTexMap2d::FreePixels() {
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  // A prepared map can still be painted, since GL holds its own copy.
  std::vector<uint8_t>().swap(Pixels);
  return true;
}

// ---- environments ------------------------------------------------------------------

TgrTexEnvSimple* TgrTexEnv::asSimple() { return dynamic_cast<TgrTexEnvSimple*>(this); }

uint32_t TgrTexEnvSimple::GLMode(uint8_t mode) { return GlTextureEnvMode(mode); }

bool TgrTexEnvSimple::Action() {
  gl->PushAttrib(GL_TEXTURE_BIT);
  if (uint32_t mode = GLMode(Mode)) gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(mode));
  // GL reads four floats from this address, so the colour's components must lie one after another
  // starting at r.
  gl->TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, &Color.r);
  CheckGLError("TgrTexEnvSimple.Action");
  TgrTree::Action();
  return true;
}

bool TgrTexEnvSimple::PostAction() {
  TgrTree::PostAction();
  gl->PopAttrib();
  return true;
}

// ---- TgrTexture ----------------------------------------------------------------------

void TgrTexture::SetMap(std::shared_ptr<TgrTexMap2d> map) {
  Map = std::move(map);
  if (Map) Map->AutoPost = false;
}

void TgrTexture::SetEnv(std::shared_ptr<TgrTexEnvSimple> env) {
  Env = std::move(env);
  if (Env) Env->AutoPost = false;
}

std::shared_ptr<TgrTexMap2d> TgrTexture::EnsureMap() {
  // Going through SetMap also switches the new map's AutoPost off; assigning Map directly would
  // skip that.
  if (!Map) SetMap(std::make_shared<TgrTexMap2d>());
  return Map;
}

std::shared_ptr<TgrTexEnvSimple> TgrTexture::EnsureEnv() {
  if (!Env) SetEnv(std::make_shared<TgrTexEnvSimple>());
  return Env;
}

// Env, Map and this node each push an attribute level that stays until PostAction, so neither
// reference may be set or cleared between the two calls.
bool TgrTexture::Action() {
  gl->PushAttrib(kAllAttribBits);
  CheckGLError("TgrTexture.Action_1");
  const bool units = gl->ActiveTextureARB != nullptr;
  GLint unit = GL_TEXTURE0_ARB;
  if (units) {
    // The caller's active unit is remembered because the map and environment calls below act on
    // whichever unit is active.
    gl->GetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    gl->ActiveTextureARB(GL_TEXTURE0_ARB);
  }
  CheckGLError("TgrTexture.Action_2");
  if (Env) Env->Action();
  CheckGLError("TgrTexture.Action_3");
  if (Map) Map->Action();
  CheckGLError("TgrTexture.Action_4");
  TgrTree::Action();
  CheckGLError("TgrTexture.Action_5");
  if (units) gl->ActiveTextureARB(GLenum(unit));
  CheckGLError("TgrTexture.Action_6");
  CheckGLError("TgrTexture.Action_7");
  return true;
}

bool TgrTexture::PostAction() {
  TgrTree::PostAction();
  const bool units = gl->ActiveTextureARB && TgrGlOffers("GL_ARB_multitexture");
  GLint unit = GL_TEXTURE0_ARB;
  if (units) {
    gl->GetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    // Action put the caller's unit back, so unit 0 is selected again to make the Disable below act
    // where the map was bound.
    if (!AutoPost) gl->ActiveTextureARB(GL_TEXTURE0_ARB);
  }
  if (Env) Env->PostAction();
  if (Map) Map->PostAction();
  gl->Disable(GL_TEXTURE_2D);
  if (units) gl->ActiveTextureARB(GLenum(unit));
  gl->PopAttrib();
  return true;
}
