/*
 * Loads materials and map references from a chunk stream and puts a material into force around the
 * painting of its subtree. Action saves the lighting attributes, sets the state and then visits
 * the children, while PostAction unwinds in the opposite order, so the two must be called in pairs
 * or GL's attribute stack drifts. The map node just carries what it read, and both Write methods
 * return false without writing.
 */
#include "scene/material.h"

#include "scene/debug.h"

DW_GR_DEFINE_NODE_CLASS(TgrMaterial, TgrTree);
DW_GR_DEFINE_NODE_CLASS(TgrMap, TgrTree);

namespace {

TColor4f ReadColor(TStream& stream) {
  TColor4f c;
  c.r = stream.ReadFloat();
  c.g = stream.ReadFloat();
  c.b = stream.ReadFloat();
  c.a = stream.ReadFloat();
  return c;
}

}  // namespace

// Everything is read first and applied after, so a short payload changes only the
// node head.
bool TgrMaterial::Read(TStream& stream, bool withHeader) {
  SkipChunkHeader(stream, withHeader);
  ReadNodeHead(stream);
  const int32_t shading = stream.ReadInt32();
  const int32_t twoSided = stream.ReadInt32();
  const int32_t wire = stream.ReadInt32();
  const float lineWidth = stream.ReadFloat();
  const TColor4f ambient = ReadColor(stream);
  const TColor4f diffuse = ReadColor(stream);
  const TColor4f specular = ReadColor(stream);
  const TColor4f emission = ReadColor(stream);
  const float shininess = stream.ReadFloat();
  const float strength = stream.ReadFloat();
  float unused[2];
  stream.ReadArray(unused, 2);

  LineWidth = lineWidth;
  Ambient = ambient;
  Diffuse = diffuse;
  // A strength of 0.5 turns a specular red of 0.8 into 0.4. The strength itself is not kept.
  Specular = TColor::Scale(specular, strength);
  Emission = emission;
  Shininess = shininess * 100;
  // A value outside 0 to 3 leaves ShadeModel as it was, which is GL_SMOOTH on a new node.
  if (shading == 0) ShadeModel = GL_FLAT;
  if (shading >= 1 && shading <= 3) ShadeModel = GL_SMOOTH;
  Face = twoSided > 0 ? GL_FRONT_AND_BACK : GL_FRONT;
  PolygonMode = wire > 0 ? GL_LINE : GL_FILL;
  return true;
}

bool TgrMaterial::Write(TStreamWriter& /*stream*/, bool /*withHeader*/) { return false; }

bool TgrMaterial::Action() {
  gl->PushAttrib(GL_LIGHTING_BIT);
  gl->ShadeModel(ShadeModel);
  GLboolean lighting = GL_FALSE;
  gl->GetBooleanv(GL_LIGHTING, &lighting);
  // GL ignores material parameters while lighting is off, so the diffuse colour goes in as the
  // current colour instead.
  if (lighting) {
    gl->Materialfv(Face, GL_AMBIENT, &Ambient.r);
    gl->Materialfv(Face, GL_DIFFUSE, &Diffuse.r);
    gl->Materialfv(Face, GL_SPECULAR, &Specular.r);
    gl->Materialfv(Face, GL_EMISSION, &Emission.r);
    gl->Materialfv(Face, GL_SHININESS, &Shininess);
  } else {
    gl->Color4fv(&Diffuse.r);
  }
  gl->PolygonMode(Face, PolygonMode);
  if (PolygonMode == GL_LINE) gl->LineWidth(LineWidth);
  CheckGLError("Material.Action");
  TgrTree::Action();
  return true;
}

bool TgrMaterial::PostAction() {
  // The children undo their state before the attributes pushed by Action are popped.
  TgrTree::PostAction();
  gl->PopAttrib();
  return true;
}

bool TgrMap::Read(TStream& stream, bool withHeader) {
  SkipChunkHeader(stream, withHeader);
  const int32_t kind = stream.ReadInt32();
  const int32_t textureIndex = stream.ReadInt32();
  float pairs[4];
  stream.ReadArray(pairs, 4);
  Kind = kind;
  TextureIndex = textureIndex;
  FirstPair[0] = pairs[0], FirstPair[1] = pairs[1];
  SecondPair[0] = pairs[2], SecondPair[1] = pairs[3];
  return true;
}

bool TgrMap::Write(TStreamWriter& /*stream*/, bool /*withHeader*/) { return false; }

bool TgrMap::Action() { return false; }
