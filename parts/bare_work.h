// bare_work.h: the bare pass that is the fair measure of what a part drew in one frame,
// and --bench-parts' comparison of each part's cost with it over the run. Fair means the
// same pixels and the same kind of pass, so a part is set beside neither a cheaper pass
// than it must make nor a dearer one:
//   T8x8Clear (the warp)  its floor (parts/feedback_floor.h) with the layer as the
//                         warp's 9 × 9 grid of cells: off-screen a clear, the layer and
//                         the copy; on screen a clear and the layer added onto the
//                         picture; with its glow quads on screen, added textured
//                         rectangles of as many pixels after it. The parts it links in
//                         are timed apart (fenced, "linked_ms") and left out of its cost;
//   TBB, TBB2, fade       the flat opaque pass at full opacity, the flat blended pass
//                         below it, nothing at opacity 0 (their quad covers the view);
//   TPlastcText           the blended sprite pass at the texels per pixel it drew with,
//                         over a rectangle of the mean width and height of the pixels
//                         its scissor let through (one pass: a pass's fixed cost is paid
//                         whatever its size).
// Other parts have none. A frame in which the part's pixels are not painted (a part
// above covers the picture) is left out of the comparison.
//
//   TBareStage stage(*Device);  TBareComparison fair(10, form.ClassNames());
//   fair.BeginFrame();  fair.Add(slot, ms, part, painted, stage);   // each fenced call
//   json += fair.JsonField();                                       // after the run
// Main thread only.
#pragma once

#include <array>
#include <memory>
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
  // Floor only: the share of the view the warp's glow quads covered on screen, drawn
  // after the floor as added textured rectangles of as many pixels.
  double GlowShare = 0.0;
  // Floor only: the milliseconds of the parts the warp drew into its picture in Before,
  // which are theirs, not the warp's: left out of its cost beside the floor.
  double LinkedMs = 0.0;
};

// What `part` drew in its last Draw as bare work; nothing for a part without a fair pass.
std::optional<TBareWork> FairBareWork(const TDemoPart& part);

// The bare passes drawn during the run, each right after the part it is set beside, in
// a context of its own of the main context's size (so the frame's pixels and state are
// untouched, and the machine's load is the part's own of that moment).
class TBareStage {
 public:
  // Sets T8x8Clear::TimeLinkedDraws while it lives.
  explicit TBareStage(T3dDevice& device);
  ~TBareStage();
  bool Ready() const;
  // One pass of `work`, fenced with glFinish, in milliseconds (0 for nothing drawn; NaN
  // when the stage cannot draw): the floor's off-screen passes as Before, the rest as
  // Draw. The device's current context and its texture-unit and matrix-mode bookkeeping
  // are as before.
  struct TTimes {
    double BeforeMs = 0, DrawMs = 0;
  };
  TTimes TimeOnce(const TBareWork& work);

 private:
  T3dDevice& device_;
  T3dTexture* target_ = nullptr;  // owned by the device
  struct TPasses;
  std::unique_ptr<TPasses> passes_;
  std::array<bool, FairPassCount> warm_{};
};

class TBareComparison {
 public:
  // Frames drawn and not counted at the start, as the other figures of the run.
  TBareComparison(int warmup, std::vector<std::string> classNames);

  void BeginFrame();
  // A part's fenced call: its first of the frame is Before, its second Draw, after which
  // its bare work is asked and timed on `stage` (`painted` false: its pixels were cut
  // away this frame, and the frame is left out).
  void Add(int slot, double milliseconds, const TDemoPart* part, bool painted, TBareStage& stage);

  // ,"fair":[{"slot":0,"class":"T8x8Clear","bare":"floor","frames":900,"ms":5.1,
  //   "bare_ms":5.0,"x_bare":1.02,"x_before":1.3,"x_draw":0.98},…] for the slots with a
  // fair pass: "ms" the part's mean Before and Draw, "bare_ms" the mean of the bare passes
  // timed beside them; x_before and x_draw each call against its half of the bare work
  // (null where the bare work has no half before: all but the floor).
  std::string JsonField() const;

 private:
  struct TSlot {
    int CallsThisFrame = 0;
    double BeforeMs = 0;
    int Frames = 0;
    double CostBeforeMs = 0, CostDrawMs = 0, BareBeforeMs = 0, BareDrawMs = 0, LinkedMs = 0;
    std::array<int, FairPassCount> PassFrames{};
  };
  int warmup_ = 0;
  int frame_ = 0;
  std::vector<std::string> classNames_;
  std::vector<TSlot> slots_;
};
