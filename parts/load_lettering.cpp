/*
 * Fonts, lettered pictures and chrome words are turned here into objects that parts can draw. An
 * unreadable font ends in a warning and a null face, which callers must test before lettering
 * anything; missing glyphs only warn. Pictures go through PixelTexture, and chrome words through
 * the same loader that reads scene files.
 */
#include "parts/load_lettering.h"

#include <filesystem>

#include "formats/loader.h"
#include "parts/artwork/lettered_pictures.h"
#include "parts/artwork/lettering.h"
#include "parts/load_image_texture.h"
#include "platform/font.h"
#include "scene/material.h"

std::string LetteringFontPath(const TDemoSetup& setup, const std::string& font) {
  const std::string path = font.empty() ? art::DefaultBoldFont() : setup.AssetPath(font);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // When the path cannot be made absolute it is used as it stands, without throwing.
  return ec ? path : absolute.lexically_normal().string();
}

std::unique_ptr<TFontFace> OpenLetteringFont(const TDemoSetup& setup, const std::string& font,
                                             const std::string& text, const std::string& consequence) {
  std::unique_ptr<TFontFace> face;
  try {
    face = std::make_unique<TFontFace>(LetteringFontPath(setup, font));
  } catch (const EFontError& e) {
    setup.Warn(std::string(e.what()) + "; " + consequence);
    return nullptr;
  }
  const std::u32string missing = face->MissingCharacters(text);
  if (!missing.empty()) {
    std::string names;
    // Two missing characters are listed as "é", "ß": the first gets only an opening quote, later
    // ones a comma before it.
    for (char32_t c : missing) names += (names.empty() ? "\"" : ", \"") + Utf8Text(c) + "\"";
    setup.Warn(face->Path() + ": no glyph for " + names + "; shown as the font's box");
  }
  return face;
}

T3dTexture* PicturedTexture(const TDemoSetup& setup, const art::TPixels& picture, bool repeat, bool mipmapped) {
  // Any channel count other than 1 or 3 is taken as RGBA.
  const uint8_t format = picture.Channels == 1 ? sfLuminance : picture.Channels == 3 ? sfRGB : sfRGBA;
  return PixelTexture(setup.Device, picture.Width, picture.Height, format, picture.Bytes.data(), picture.Channels,
                      repeat, mipmapped);
}

TChromeWord BuildChromeWord(TFontFace& font, const std::string& text) {
  TgrLoader loader;
  loader.RegisterStandardChunks();
  // The word is encoded as a model file in memory and read back, so no file is written.
  TStream stream(art::EncodeModelFile(art::ChromeLetteringFile(font, text)), "lettering of \"" + text + "\"");
  loader.LoadFromStream(stream);
  TChromeWord word;
  word.Object = loader.BuildObject(art::ChromeLetteringObject);
  const TgrNodePtr material = loader.MaterialNodes->ChildPtr(0);
  // The class is checked before the static cast; Material stays null when the first node is not a
  // TgrMaterial.
  if (material && material->IsA(TgrClassOf<TgrMaterial>())) word.Material = std::static_pointer_cast<TgrMaterial>(material);
  return word;
}
