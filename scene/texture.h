// texture.h: texture maps (images in memory and their GL texture objects), texture
// environments, and the texture node that binds one of each on texture unit 0.
//
// TgrTexMap2d is also the engine's image loader: effects make one, LoadFromFile an
// image and copy Width, Height and Pixels into a device texture without ever painting
// the node.
//
//   TgrTexMap2d map;
//   map.LoadFromFile("tst.jpg");          // 640x480 -> 1024x512, RGB, top row first
//   if (map.Pixels.empty()) report(map.LastLoadError);
//
// Loading rounds each side up to a power of two (or takes the requested size),
// stretches the picture onto it and stores tightly packed rows, top row first, red
// before blue, alpha last; 8-bit grey stays one byte a pixel (GL_ALPHA). Loading
// swallows every error and leaves the node as it was; the reason is kept in
// LastLoadError. Loading makes no GL calls; Prepare, Action and an embedded image's
// Read need the rendering context.
//
// TgrTexture's Map and Env are not its children: the texture paints them itself, and
// several textures may share one map. Rendering thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/color.h"
#include "platform/gl_api.h"
#include "scene/tree.h"

struct ImageData;

class TgrTexmap : public TgrTree {
  DW_GR_NODE_CLASS()

  uint32_t TexName = 0;  // GL texture object; 0 = not created yet
  bool Linear = false;   // linear filtering, else nearest
  bool Repeat = false;   // GL_REPEAT in s and t, else GL_CLAMP
  bool Mipmap = false;   // build mipmaps when uploading
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t BitsPerPixel = 0;
  std::vector<uint8_t> Pixels;  // Height rows of Width pixels; empty = no image
  uint32_t GLFormat = 0;        // pixel format of Pixels and internal format of the texture
  std::string LastLoadError;    // why the last LoadFromFile/LoadFromStream left the node as it was

  void SetLinear(bool value) { Linear = value; }
  void SetRepeat(bool value) { Repeat = value; }

  // Decodes `fileName` (recognised by content) into Width, Height, BitsPerPixel,
  // Pixels and GLFormat; a Width/Height argument above 0 replaces the rounded side.
  // Never raises: on any failure the node is unchanged and LastLoadError says why.
  void LoadFromFile(const std::string& fileName, int width = 0, int height = 0);
  // As LoadFromFile, from the stream's position to its end.
  void LoadFromStream(TStream& stream, int width = 0, int height = 0);
  // Replaces the image with `bitmap`'s rows: B-G-R(-A) become R-G-B(-A), grey stays one
  // byte. A bitmap of a depth other than 1, 4, 8, 15, 16, 24 or 32 bits or whose rows
  // are short is refused (returns false, node unchanged). The second form converts an
  // 8-, 24- or 32-bit bitmap in place and takes its buffer over instead of copying it.
  bool CopyPixels(const ImageData& bitmap);
  bool CopyPixels(ImageData&& bitmap);
  // Reverses the row order of Pixels.
  void FlipRows();

  // Uploads parameters and image into the bound texture object while TexName is 0.
  virtual bool DrawTexture();
  // Makes the texture object and uploads the image once.
  virtual bool Prepare(bool mipmap);
  // Releases Pixels.
  virtual bool FreePixels();
};

class TgrTexMap2d : public TgrTexmap {
  DW_GR_NODE_CLASS()

  // Where Read looks for the image file a TXTR chunk names: a relative Name is taken
  // from this folder, or from the current directory while it is empty.
  std::string ImageFolder;

  // TXTR payload after the node head: Embedded; when above 0, Width, Height, bytes per
  // pixel, bits per channel and the rows (first row read ends up last), after which
  // the map is prepared with linear mipmapped filtering and clamping. Otherwise the
  // Name is an image file (found through ImageFolder), loaded with LoadFromFile and
  // uploaded on every paint.
  bool Read(TStream& stream, bool withHeader) override;
  bool Write(TStreamWriter& stream, bool withHeader) override;
  // Pushes texture and enable attributes, enables 2-D texturing, binds TexName and
  // uploads if the map was never prepared; then the children.
  bool Action() override;
  bool PostAction() override;
  bool DrawTexture() override;
  bool Prepare(bool mipmap) override;
  bool FreePixels() override;
};

class TgrTexEnvSimple;

class TgrTexEnv : public TgrTree {
  DW_GR_NODE_CLASS()

  TColor4f Color;  // GL_TEXTURE_ENV_COLOR

  // This environment as a TgrTexEnvSimple, or null when it is not one.
  TgrTexEnvSimple* asSimple();
};

class TgrTexEnvSimple : public TgrTexEnv {
  DW_GR_NODE_CLASS()

  // 0 replace, 1 decal, 2 modulate, 3 blend, 4 add; above 4 sets no mode.
  uint8_t Mode = 1;
  void SetMode(uint8_t value) { Mode = value; }

  // GL_TEXTURE_ENV_MODE for a Mode, or 0 when the Mode names none.
  static uint32_t GLMode(uint8_t mode);

  bool Action() override;
  bool PostAction() override;
};

class TgrTexture : public TgrTree {
  DW_GR_NODE_CLASS()

  std::shared_ptr<TgrTexMap2d> Map;
  std::shared_ptr<TgrTexEnvSimple> Env;

  // Set the reference and switch the referenced node's AutoPost off: the texture
  // undoes them itself in its PostAction.
  void SetMap(std::shared_ptr<TgrTexMap2d> map);
  void SetEnv(std::shared_ptr<TgrTexEnvSimple> env);
  // Make a default map / a decal environment when there is none; return it.
  std::shared_ptr<TgrTexMap2d> EnsureMap();
  std::shared_ptr<TgrTexEnvSimple> EnsureEnv();

  // Pushes all attributes, selects texture unit 0, runs Env then Map, then the
  // children, and puts the active unit back.
  bool Action() override;
  // Deferred children, undoes Env and Map, disables 2-D texturing, pops attributes.
  bool PostAction() override;
};
