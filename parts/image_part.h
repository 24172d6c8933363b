// image_part.h: TImagePart, the "image" kind of demo files: a picture laid over the
// whole frame or over a rectangle of it, with an opacity that may have keys.
//
//   [[part]]  kind = "image"  file = "sky.png"  rect = [0.0, 0.0, 1.0, 0.5]  blend = "add"
//
// The rectangle is x, y, width and height as parts of the picture, measured from its
// top left; the image's top row is at its top. "alpha" blends by the image's alpha times
// the opacity (pictures without alpha are opaque), "add" adds the image times the
// opacity. Drawn flat over what earlier parts drew, with no depth; afterwards blending
// is off, depth testing and depth writes are on, the texture unbound and both matrices
// as they were. Main thread only.
#pragma once

#include <string>

#include "parts/demo_part.h"
#include "parts/part_params.h"

class TImagePart : public TDemoPart {
 public:
  static constexpr const char* Summary = "a picture over the frame or a rectangle of it, blended or added";

  std::string File;
  TAnimated<4> Rect = {{0.0, 0.0, 1.0, 1.0}};  // x, y, width, height of the picture, from its top left
  TNumberParam Opacity = 1.0;
  std::string Blend = "alpha";                 // or "add"

  T3dTexture* Texture = nullptr;

  void Init(const TDemoSetup& setup) override;
  void Draw() override;
  // Over the whole frame, opaque and blended by an image without alpha.
  bool CoversPicture(double t) const override;

  static void DescribeParams(TParamTable<TImagePart>& p);

 private:
  bool opaqueImage_ = false;  // every texel's alpha is 255
};

// Sets both matrices so that (0, 0) is the top left of the picture and (1, 1) its bottom
// right, and back: what flat overlays draw with.
class TFlatOverlay {
 public:
  explicit TFlatOverlay(T3dDevice& device);
  ~TFlatOverlay();
  TFlatOverlay(const TFlatOverlay&) = delete;
  TFlatOverlay& operator=(const TFlatOverlay&) = delete;

 private:
  T3dDevice& device_;
  uint8_t mode_;
  TMat4 projection_, modelview_;
};
