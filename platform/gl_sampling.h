// gl_sampling.h: how the engine's textures are sampled, as OpenGL parameters, written
// once for the device's textures and the scene graph's texture maps.
//
//   gl->BindTexture(GL_TEXTURE_2D, name);
//   GlSetWrapAndFilters(GL_TEXTURE_2D, 2, /*repeat=*/true, /*linear=*/true, /*mipmapped=*/false);
//   if (GLenum mode = GlTextureEnvMode(teModulate)) gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
//
// Main thread only, with a context current (the calls go through `gl`).
#pragma once

#include <cstdint>

#include "platform/gl_api.h"

// Wrap and filter parameters of the texture bound to `target`, which has `dimensions`
// coordinates (1 … 3; a cube map has 2). Repeat wraps, else GL_CLAMP — not clamp to
// edge: with linear filtering the border colour blends in at the edges. Linear filters
// linearly (between mipmap levels too when mipmapped), else nearest.
void GlSetWrapAndFilters(GLenum target, int dimensions, bool repeat, bool linear, bool mipmapped);

// GL_TEXTURE_ENV_MODE of a texture-environment byte: 0 replace, 1 decal, 2 modulate,
// 3 blend, 4 add; 0 for a byte that names no mode.
GLenum GlTextureEnvMode(uint8_t mode);
