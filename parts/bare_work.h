// bare_work.h: the bare pass that is the fair measure of what a part drew in one frame,
// and --bench-parts' comparison of each part's cost with it over the run. Fair means the
// same pixels and the same kind of pass, so a part is set beside neither a cheaper pass
// than it must make nor a dearer one:
//   T8x8Clear (the warp)  its floor (parts/feedback_floor.h): off-screen a clear, one
//                         textured layer and the copy; on screen a clear and the layer
//                         added onto the picture: the passes it must make, without the
//                         parts it links in or its glow quads;
//   TBB, TBB2, fade       the flat opaque pass at full opacity, the flat blended pass
//                         below it, nothing at opacity 0 (their quad covers the view);
//   TPlastcText           the blended sprite pass at the texels per pixel it drew with,
//                         over a rectangle of the mean width and height of the pixels
//                         its scissor let through (one pass: a pass's fixed cost is paid
//                         whatever its size).
// Other parts have none. A frame in which the part's pixels are not painted (a part
// above covers the picture) is left out of the comparison.
//
//   TBareComparison fair(form.ClassNames());
//   fair.BeginFrame();  fair.Add(slot, ms, part, painted);   // each fenced call, in order
//   json += fair.JsonField(*Device, 200);                     // after the run
// Main thread only.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "device/device.h"

class TDemoPart;

enum class TFairPass { Floor, FlatOpaque, FlatBlended, BlendedSprite };
inline constexpr int FairPassCount = 4;

struct TBareWork {
  TFairPass Pass = TFairPass::Floor;
  double Share = 1.0;           // of the view's pixels (0: nothing drawn)
  // BlendedSprite only: the texels a pixel spans, and the rectangle's share of the
  // view's width and height (Share is then 1: one pass over that rectangle).
  double TexelsPerPixel = 1.0;
  double WidthShare = 1.0, HeightShare = 1.0;
};

// What `part` drew in its last Draw as bare work; nothing for a part without a fair pass.
std::optional<TBareWork> FairBareWork(const TDemoPart& part);

class TBareComparison {
 public:
  // Frames drawn and not counted at the start, as the other figures of the run.
  TBareComparison(int warmup, std::vector<std::string> classNames);

  void BeginFrame();
  // A part's fenced call: its first of the frame is Before, its second Draw, after which
  // its bare work is asked (`painted` false: its pixels were cut away this frame).
  void Add(int slot, double milliseconds, const TDemoPart* part, bool painted);

  // ,"fair":[{"slot":0,"class":"T8x8Clear","bare":"floor","frames":900,"ms":5.1,
  //   "bare_ms":5.0,"x_bare":1.02},…] for the slots with a fair pass, each pass measured
  // now on the main context (`passes` times) and weighted by the frames' shares.
  std::string JsonField(T3dDevice& device, int passes) const;

 private:
  struct TSlot {
    int CallsThisFrame = 0;
    double BeforeMs = 0;
    int Frames = 0;
    double CostMs = 0;
    std::array<double, FairPassCount> Shares{};
    // The sprite's texels per pixel, width and height shares, summed over its frames.
    double SpriteRatio = 0, SpriteWidth = 0, SpriteHeight = 0;
  };
  int warmup_ = 0;
  int frame_ = 0;
  std::vector<std::string> classNames_;
  std::vector<TSlot> slots_;
};
