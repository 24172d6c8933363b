#include "parts/text_part.h"

#include <algorithm>

#include "parts/artwork/chrome_map.h"
#include "parts/artwork/lettered_pictures.h"
#include "parts/artwork/lettering.h"
#include "parts/chrome_text.h"
#include "parts/image_part.h"
#include "parts/load_lettering.h"
#include "parts/load_image_texture.h"
#include "parts/plastic_text.h"
#include "platform/font.h"
#include "platform/gl_api.h"
#include "scene/light.h"
#include "scene/material.h"

namespace {

constexpr double kChromeDistance = 100;  // units in front of the eye the chrome line stands at
constexpr int kChromeMapSize = 256;      // the drawn reflection's side, pixels

TColor4f Tinted(TColor4f c, const std::array<double, 3>& tint) {
  return {c.r * float(tint[0]), c.g * float(tint[1]), c.b * float(tint[2]), c.a};
}

}  // namespace

void TTextPart::DescribeParams(TParamTable<TTextPart>& p) {
  p.Text("text", &TTextPart::Text, "the line shown");
  p.Choice("style", &TTextPart::Style, {"chrome", "plastic"},
           "chrome: solid letters in the chrome titles' reflection; plastic: the glossy sprite of the plastic title");
  p.Vector("position", &TTextPart::Position, "of the picture",
           "where the centre of the letters stands, x and y from the picture's top left");
  p.Number("size", &TTextPart::Size, "of the picture's height",
           "the letters' size: one em (about 1.4 capital heights) as a part of the picture's height");
  p.Color("color", &TTextPart::Color, "multiplies the line's colours; white keeps the style's own");
  p.File("font", &TTextPart::Font, "a TrueType or OpenType font (default: DejaVu Sans Bold)",
         TFileKind::Font);
  p.Number("rock", &TTextPart::Rock, "degrees", "chrome: how far the line rocks about its upright axis either way");
  p.File("chrome", &TTextPart::Chrome, "chrome: the reflection, as a sphere map (default: the demo's, drawn at start)");
}

void TTextPart::Init(const TDemoSetup& setup) {
  TDemoPart::Init(setup);
  if (Text.empty()) return;
  const std::unique_ptr<TFontFace> font = OpenLetteringFont(setup, Font, Text, "\"" + Text + "\" is not drawn");
  if (!font) return;
  if (Style == "plastic")
    InitPlastic(setup, *font);
  else
    InitChrome(setup, *font);
}

void TTextPart::Draw() {
  TDemoPart::Draw();
  const TParamTime time = ParamTime(*this, Device->Timing->DemoTime());
  if (lettering_) DrawChrome(time);
  if (sprite_) DrawPlastic(time);
}

// ---- chrome ----

void TTextPart::InitChrome(const TDemoSetup& setup, TFontFace& font) {
  if (Chrome.empty()) {
    static const art::TPixels drawn = art::ChromeMapPixels(kChromeMapSize);
    reflection_ = PicturedTexture(setup, drawn, /*repeat=*/true, /*mipmapped=*/true);
  } else {
    reflection_ = LoadAssetTexture(setup, Chrome, sfRGB, /*repeat=*/true, /*mipmapped=*/true);
  }
  TChromeWord word = BuildChromeWord(font, Text);
  lettering_ = std::move(word.Object);
  material_ = std::move(word.Material);
  if (material_) ambient_ = material_->Ambient, diffuse_ = material_->Diffuse, specular_ = material_->Specular;
  light_ = std::make_shared<TgrLight>();
  light_->Diffuse = TColor::Make(1, 1, 1, 0);
  light_->Specular = TColor::Make(1, 1, 1, 0);
  light_->AutoPost = false;
}

void TTextPart::DrawChrome(const TParamTime& time) {
  const auto position = Position.At(time);
  const auto tint = Color.At(time);
  if (material_) {
    material_->Ambient = Tinted(ambient_, tint);
    material_->Diffuse = Tinted(diffuse_, tint);
    material_->Specular = Tinted(specular_, tint);
  }
  TMat4 projection, modelview;
  const uint8_t mode = Device->GetMatrixMode();
  Device->GetMatrix(mmModelview, modelview);
  Device->GetMatrix(mmProjection, projection);
  // At the line's distance the picture spans ±distance / projection[0] across and
  // ±distance / projection[5] up and down (a symmetric frustum).
  const float x = float((2 * position[0] - 1) * kChromeDistance / projection[0]);
  const float y = float((1 - 2 * position[1]) * kChromeDistance / projection[5]);
  const float scale = float(Size.At(time) * 2 * kChromeDistance / projection[5] / art::TLetteringStyle{}.EmHeight);
  const float rock = float(TChromeText::RockAngle(time.Part * 100, Rock.At(time)));

  Device->SetMatrix(mmModelview, TMatrix::Identity());
  gl->Enable(GL_NORMALIZE);  // the scale would shade the normals too bright or too dark
  DrawChromeLettering(*Device, reflection_, lettering_.get(), *light_, [&] {
    Device->Translate(x, y, float(-kChromeDistance));
    Device->Rotate(-90, 1, 0, 0);  // z-up lettering upright, facing the viewer
    Device->Rotate(rock, 0, 0, 1);
    gl->Scalef(scale, scale, scale);
  });
  gl->Disable(GL_NORMALIZE);
  gl->Disable(GL_LIGHT0);
  Device->SetMatrix(mmModelview, modelview);
  Device->SetMatrixMode(mode);
}

// ---- plastic ----

float TTextPart::PlasticScale() const {
  double largest = Size.Value;
  if (Size.Keys)
    for (const TParamKey& key : Size.Keys->Keys) largest = std::max(largest, key.Value[0]);
  if (Size.HasTrack()) largest = 1;
  const double needed = largest * Device->GetHeight() / 300;  // the recipe's letters are 300 pixels to the em
  float scale = 0.125f;
  while (scale < needed && scale < 1) scale *= 2;
  return scale;
}

void TTextPart::InitPlastic(const TDemoSetup& setup, TFontFace& font) {
  const art::TPlasticPicture picture =
      art::PlasticPicture(Text, font, art::PlasticLayoutFor(Text, font, PlasticScale()));
  sprite_ = PicturedTexture(setup, picture.Pixels, /*repeat=*/false, /*mipmapped=*/true);
  spriteLayout_ = {picture.Pixels.Width, picture.FrameHeight, picture.PixelsPerEm,
                   (picture.InkLeft + picture.InkRight) / 2, (picture.InkTop + picture.InkBottom) / 2};
}

void TTextPart::DrawPlastic(const TParamTime& time) {
  const auto position = Position.At(time);
  const auto tint = Color.At(time);
  const TSpriteLayout& s = spriteLayout_;
  const double aspect = double(Device->GetWidth()) / double(Device->GetHeight());
  const double perPixel = Size.At(time) / s.PixelsPerEm;  // picture heights per sprite pixel
  const float x0 = float(position[0] - s.InkCentreX * perPixel / aspect);
  const float y0 = float(position[1] - s.InkCentreY * perPixel);
  const float x1 = x0 + float(s.Width * perPixel / aspect), y1 = y0 + float(s.FrameHeight * perPixel);
  const float band = 1.0f / art::PlasticFrames;
  const float v = band * float(TPlastcText::FrameAt(time.Part * 100, art::PlasticFrames));

  TFlatOverlay flat(*Device);
  BindOnUnit0(*Device, sprite_, teModulate);
  gl->Disable(GL_DEPTH_TEST);
  gl->DepthMask(GL_FALSE);
  gl->Enable(GL_BLEND);
  gl->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl->Color4f(float(tint[0]), float(tint[1]), float(tint[2]), 1.0f);
  gl->Begin(GL_TRIANGLE_FAN);
  gl->TexCoord2f(0, v), gl->Vertex2f(x0, y0);
  gl->TexCoord2f(1, v), gl->Vertex2f(x1, y0);
  gl->TexCoord2f(1, v + band), gl->Vertex2f(x1, y1);
  gl->TexCoord2f(0, v + band), gl->Vertex2f(x0, y1);
  gl->End();
  gl->Disable(GL_BLEND);
  gl->DepthMask(GL_TRUE);
  gl->Enable(GL_DEPTH_TEST);
  UnbindUnit0(*Device);
}
