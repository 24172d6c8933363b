// material.h: surface materials and the map reference a material chunk carries.
//
// TgrMaterial applies a material to GL's lighting state (or, with lighting off, sets
// the current colour to Diffuse), the shade model and the polygon mode. Meshes paint
// materials themselves, one Action/PostAction pair per change of material between
// face groups; the loader builds them with AutoPost false and hangs the material's
// texture subtree under it, so PostAction undoes material, texture and blending.
// PostAction pops the lighting attributes only: polygon mode, line width and the
// current colour stay as Action left them.
//
// TgrMap is the reference from a material to a texture map (MMAP chunk): it paints
// nothing and does not visit its children; the loader reads it to build the texture.
// Rendering thread only.
#pragma once

#include "math/color.h"
#include "platform/gl_api.h"
#include "scene/tree.h"

class TgrMaterial : public TgrTree {
  DW_GR_NODE_CLASS()

  TColor4f Ambient{0.2f, 0.2f, 0.2f, 0.0f};
  TColor4f Diffuse{0.8f, 0.8f, 0.8f, 0.0f};
  TColor4f Specular{1.0f, 1.0f, 1.0f, 0.0f};
  TColor4f Emission{0.0f, 0.0f, 0.0f, 0.0f};
  float Shininess = 4.0f;
  uint32_t Face = GL_FRONT_AND_BACK;
  uint32_t ShadeModel = GL_SMOOTH;
  uint32_t PolygonMode = GL_FILL;
  float LineWidth = 1.0f;  // used when PolygonMode is GL_LINE

  // MTRL payload after the node head: shading, two-sided, wire (int32 each), line
  // width, ambient, diffuse, specular, emission (4 floats each), shininess (x 100),
  // shininess strength (scales Specular's r, g, b), two unused floats.
  bool Read(TStream& stream, bool withHeader) override;
  bool Write(TStreamWriter& stream, bool withHeader) override;
  bool Action() override;
  bool PostAction() override;
};

class TgrMap : public TgrTree {
  DW_GR_NODE_CLASS()

  int32_t TextureIndex = 0;  // index among the scene file's texture maps
  float FirstPair[2] = {};   // read from the file, used by nothing
  float SecondPair[2] = {};
  int32_t Kind = 0;          // 1: modulate, and blend a 32-bit map by its alpha

  // MMAP payload (no node head): Kind, TextureIndex, two pairs of floats.
  bool Read(TStream& stream, bool withHeader) override;
  bool Write(TStreamWriter& stream, bool withHeader) override;
  // Paints nothing and does not visit the children; returns false.
  bool Action() override;
};
