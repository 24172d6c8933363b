// capabilities.h: which optional OpenGL extensions the current driver offers, as the
// paint operations ask it (GL_NV_vertex_array_range, GL_ARB_multitexture).
//
// The extension string is read from the driver the first time it is needed and kept;
// an answer of "no string" (no context yet, or a recording table that does not
// forward) is not kept, so the next call asks again. Rendering thread only.
#pragma once

// True when the driver's extension string lists `name`.
bool TgrGlOffers(const char* name);

// Forgets the kept extension string (for tests that switch drivers).
void TgrForgetGlExtensions();

// Every attribute group of OpenGL 1.1, as its headers define GL_ALL_ATTRIB_BITS; the
// all-ones mask of newer headers would also save groups the scene never changes.
constexpr unsigned kAllAttribBits = 0x000FFFFF;
