/*
 * Copies a texture's level 0 and border colour into ordinary memory and writes them back, and
 * sizes and compares the states holding such copies. Both directions borrow the GL binding and one
 * alignment through a scoped guard. An empty pixel buffer marks a picture with nothing to restore.
 */
#include "parts/part_state.h"

#include "platform/gl_api.h"

namespace {

// Formats other than GL_RGBA and GL_RGB count as one channel, and types other than GL_FLOAT as one
// byte: RGBA floats give 4 × 4 = 16.
size_t BytesPerPixel(unsigned format, unsigned type) {
  const size_t channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
  return channels * (type == GL_FLOAT ? sizeof(float) : 1);
}

// The active unit's 2D binding and an alignment, put back when the step is done.
class TBindingKept {
 public:
  explicit TBindingKept(GLenum alignment) : alignment_(alignment) {
    gl->GetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    gl->GetIntegerv(alignment_, &value_);
  }
  ~TBindingKept() {
    gl->PixelStorei(alignment_, value_);
    gl->BindTexture(GL_TEXTURE_2D, GLuint(texture_));
  }

 private:
  GLenum alignment_;
  GLint texture_ = 0, value_ = 4;
};

}  // namespace

size_t TPicturesState::Bytes() const {
  size_t bytes = Numbers.size() * sizeof(double);
  for (const TKeptPicture& picture : Pictures) bytes += picture.Pixels.size() + sizeof(picture.Border);
  return bytes;
}

bool TPicturesState::Equals(const TPartState& other) const {
  // A state of another class casts to null and so compares unequal.
  const auto* same = dynamic_cast<const TPicturesState*>(&other);
  return same && same->Numbers == Numbers && same->Pictures == Pictures;
}

TKeptPicture KeepTexturePicture(unsigned name, int width, int height, unsigned format, unsigned type) {
  TKeptPicture picture{.Width = width, .Height = height, .Format = format, .Type = type, .Pixels = {}};
  if (name == 0 || width < 1 || height < 1) return picture;
  picture.Pixels.resize(size_t(width) * size_t(height) * BytesPerPixel(format, type));
  // Must precede the two calls below, since it reads the values to put back.
  const TBindingKept kept(GL_PACK_ALIGNMENT);
  // With alignment 4, a 5-pixel RGB row would take 16 bytes instead of 15 and overrun Pixels.
  gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl->BindTexture(GL_TEXTURE_2D, name);
  // GL writes the whole level and is told no size, so width and height must match the texture's.
  gl->GetTexImage(GL_TEXTURE_2D, 0, format, type, picture.Pixels.data());
  gl->GetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, picture.Border.data());
  return picture;
}

void RestoreTexturePicture(unsigned name, const TKeptPicture& picture) {
  if (name == 0 || picture.Pixels.empty()) return;
  const TBindingKept kept(GL_UNPACK_ALIGNMENT);
  gl->PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl->BindTexture(GL_TEXTURE_2D, name);
  gl->TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.Width, picture.Height, picture.Format, picture.Type,
                    picture.Pixels.data());
  gl->TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, picture.Border.data());
}
