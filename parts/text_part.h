// text_part.h: TTextPart, the "text" kind of demo files: one line of a maker's text in one
// of the demo's two title styles, placed on the picture by keys.
//
//   [[part]]  kind = "text"  text = "hello, world"  style = "chrome"  position = [0.5, 0.2]  size = 0.1
//
// "chrome": solid extruded letters (parts/artwork/lettering.h) wrapped in a sphere-mapped
// reflection and lit by a white light at the eye, as the chrome titles are; `rock` turns
// them about their upright axis like the titles. "plastic": the glossy sprite of the
// plastic title, lettered at Init with its recipe (parts/artwork/lettered_pictures.h),
// its four frames (bobbing letters, a sweeping glint) changing every 0.04 s.
//
// Placement, the same for both: `position` is where the centre of the letters' box
// stands, as parts of the picture from its top left; `size` is one em of the font (about
// 1.4 times a capital's height in DejaVu Sans) as a part of the picture's height.
// `color` multiplies the line's colours (white keeps the style's own). The chrome line
// stands 100 units in front of the eye under the current projection and is depth tested
// as the caller has it; the plastic one is laid flat over the picture without depth.
// Afterwards lighting, light 0, blending and coordinate generation are off, depth testing
// and depth writes on, the texture unbound and both matrices as they were.
//
// A font that cannot be read, or an empty text, draws nothing (the font is named with its
// full path in a warning). Main thread only.
#pragma once

#include <memory>
#include <string>

#include "math/color.h"
#include "parts/demo_part.h"
#include "parts/part_params.h"
#include "scene/tree.h"

class TFontFace;
class TgrLight;
class TgrMaterial;

class TTextPart : public TDemoPart {
 public:
  static constexpr const char* Summary = "a line of text in the chrome or the plastic title style";

  std::string Text;
  std::string Style = "chrome";               // or "plastic"
  TVec2Param Position = {{0.5, 0.5}};         // of the picture, from its top left
  TNumberParam Size = 0.1;                    // one em, as a part of the picture's height
  TVec3Param Color = {{1.0, 1.0, 1.0}};
  std::string Font;                           // "": DejaVu Sans Bold
  TNumberParam Rock = 0.0;                    // chrome: degrees either way, period 2π s
  std::string Chrome;                         // chrome: the reflection; "": the demo's, drawn at Init

  void Init(const TDemoSetup& setup) override;
  void Draw() override;

  static void DescribeParams(TParamTable<TTextPart>& p);

  // Where the letters' box of a plastic sprite lies in a frame (pixels), and its size.
  struct TSpriteLayout {
    int Width = 0, FrameHeight = 0;
    float PixelsPerEm = 0;
    float InkCentreX = 0, InkCentreY = 0;
  };

 private:
  void InitChrome(const TDemoSetup& setup, TFontFace& font);
  void InitPlastic(const TDemoSetup& setup, TFontFace& font);
  void DrawChrome(const TParamTime& time);
  void DrawPlastic(const TParamTime& time);
  // The sprite's resolution: the plastic recipe's at `scale`, enough for the largest size
  // the line is shown at.
  float PlasticScale() const;

  // chrome
  T3dTexture* reflection_ = nullptr;
  std::shared_ptr<TgrTree> lettering_;
  std::shared_ptr<TgrMaterial> material_;
  TColor4f ambient_{}, diffuse_{}, specular_{};  // the material's own colours
  std::shared_ptr<TgrLight> light_;
  // plastic
  T3dTexture* sprite_ = nullptr;
  TSpriteLayout spriteLayout_;
};
