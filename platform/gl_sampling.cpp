#include "platform/gl_sampling.h"

void GlSetWrapAndFilters(GLenum target, int dimensions, bool repeat, bool linear, bool mipmapped) {
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP;
  gl->TexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
  if (dimensions >= 2) gl->TexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
  if (dimensions >= 3) gl->TexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
  if (linear) {
    gl->TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->TexParameteri(target, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  } else {
    gl->TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
}

GLenum GlTextureEnvMode(uint8_t mode) {
  static constexpr GLenum kModes[] = {GL_REPLACE, GL_DECAL, GL_MODULATE, GL_BLEND, GL_ADD};
  return mode < 5 ? kModes[mode] : 0;
}
