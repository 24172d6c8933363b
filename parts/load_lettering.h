// load_lettering.h: what the parts letter at run time from a maker's texts (the text kind,
// the titles' `text`, the credits' and the cube's `lines`): the font a part names,
// opened the way parts open their assets; lettered pictures made into textures; chrome
// words built into scene objects with the lettering the generator gives the titles'
// scene files (parts/artwork).
//
//   std::unique_ptr<TFontFace> font = OpenLetteringFont(setup, Font, "the text is not drawn");
//   if (font) Texture = PicturedTexture(setup, art::CreditsPixels(Lines, *font), true, false);
//   TChromeWord word = BuildChromeWord(*font, "hello");   // with the context current
//
// A font that cannot be read is reported through setup.Warn with its full path and what
// the part does without it; the run goes on. Main thread only (GL, GLU).
#pragma once

#include <memory>
#include <string>

#include "parts/artwork/picture.h"
#include "parts/demo_part.h"
#include "scene/tree.h"

class TFontFace;
class TgrMaterial;

// The font file a part's `font` setting names: "" is DejaVu Sans Bold where the build
// found it, anything else an asset of the setup's data folder; absolute.
std::string LetteringFontPath(const TDemoSetup& setup, const std::string& font);

// Opens the font; null when it cannot be read, after warning "PATH: why; `consequence`".
// Characters of `text` the font lacks are named in a warning too (they show as boxes).
std::unique_ptr<TFontFace> OpenLetteringFont(const TDemoSetup& setup, const std::string& font,
                                             const std::string& text, const std::string& consequence);

// A texture of a lettered picture (grey, RGB or RGBA as the picture has it), linear.
T3dTexture* PicturedTexture(const TDemoSetup& setup, const art::TPixels& picture, bool repeat, bool mipmapped);

// A chrome word as the titles' scene files hold it: the object, and its one material.
struct TChromeWord {
  std::shared_ptr<TgrTree> Object;
  std::shared_ptr<TgrMaterial> Material;
};
TChromeWord BuildChromeWord(TFontFace& font, const std::string& text);
