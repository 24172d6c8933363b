// The lettered images: greets.png (sixteen greetings for the cube's panels),
// credits.png (the rising credit strips) and plastic1.png (four frames of the glossy
// title sprite), drawn with the recipes the parts also letter a maker's lines with
// (parts/artwork/lettered_pictures.h), and duskwave.jpg (the logo, shown additively).
#include "tools/gen_images/gen_images.h"

#include "platform/font.h"
#include "platform/image_encode.h"

#include <algorithm>
#include <cmath>

namespace gen {

namespace {

bool WritePixels(const std::string& path, const art::TPixels& p, std::string& error) {
  return ImageWritePng(path, p.Width, p.Height, p.Channels, p.Bytes.data(), error);
}

// ---- duskwave.jpg ----
// 512 x 128 shown on a 7:2 quad, so the lettering is drawn 8/7 wider. Black is
// invisible (the logo is added to the picture), so the background stays black.
bool WriteLogo(const Output& out, TFontFace& bold, std::string& error) {
  constexpr int kW = 512, kH = 128;
  constexpr float kBaseline = 92, kSize = 96;
  const Mask text = TextLine(bold, "duskwave", kW, kH, kSize, 8.0f / 7, kW - 40, kBaseline);
  const Mask glow = Blur(text, 10);
  const Mask edge = Blur(text, 1.5f);
  Canvas canvas(kW, kH);
  canvas.Paint([&](float px, float py) {
    const int x = std::min(kW - 1, static_cast<int>(px)), y = std::min(kH - 1, static_cast<int>(py));
    const float t = Clamp01((py - 22) / (kBaseline - 22));  // 0 at the top of the tall letters, 1 at the baseline
    // Sunset fill: gold at the top through orange to magenta, with the horizontal cuts of
    // a setting sun in the lower half, wider towards the bottom.
    Rgb fill = Mix(Rgb{1.0f, 0.92f, 0.45f}, Rgb{1.0f, 0.5f, 0.16f}, SmoothStep(0.0f, 0.55f, t));
    fill = Mix(fill, Rgb{0.9f, 0.16f, 0.52f}, SmoothStep(0.5f, 1.0f, t));
    float cut = 1;
    if (t > 0.5f) {
      const float band = (t - 0.5f) * 5.0f;  // 2.5 stripes
      const float phase = band - std::floor(band);
      const float gap = 0.1f + 0.3f * (t - 0.5f) * 2;
      cut = SmoothStep(gap - 0.05f, gap + 0.05f, phase);
    }
    const float rim = Clamp01((edge.At(x, y) - text.At(x, y)) * 3.0f + (1 - cut) * text.At(x, y) * 0.25f);
    const Rgb halo = Scale(Rgb{0.55f, 0.12f, 0.65f}, glow.At(x, y) * 0.75f);
    Rgb c = Add(Scale(fill, text.At(x, y) * cut), halo);
    c = Add(c, Scale(Rgb{1.0f, 0.8f, 0.95f}, rim * 0.6f));
    const float fade = SmoothStep(0, 8, px) * SmoothStep(0, 8, kW - px) * SmoothStep(0, 6, py) * SmoothStep(0, 6, kH - py);
    return Scale(Rgb{Clamp01(c.R), Clamp01(c.G), Clamp01(c.B)}, fade);
  });
  return ImageWriteJpeg(out.Dir + "/duskwave.jpg", kW, kH, 3, ToRgb(canvas, 12).data(), 94, error);
}

}  // namespace

bool WriteTextImages(const Output& out, std::string& error) {
  TFontFace bold(out.BoldFont), regular(out.RegularFont);
  return WritePixels(out.Dir + "/greets.png", art::GreetingsPixels(art::DemoGreetings, regular, bold), error) &&
         WritePixels(out.Dir + "/credits.png", art::CreditsPixels(art::DemoCredits, bold), error) &&
         WriteLogo(out, bold, error) &&
         WritePixels(out.Dir + "/plastic1.png", art::PlasticPicture("duskwave", bold).Pixels, error);
}

}  // namespace gen
