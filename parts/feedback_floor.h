// feedback_floor.h: the least a frame of the feedback warp can cost on this machine, so
// the demo's frame times can be read as a multiple of it. One floor frame is exactly
// these passes and nothing else:
//   off-screen, into a 256x256 render target: a clear and one textured quad over the
//   whole target, then the copy of the target into the texture;
//   on screen (the device's main context): two clears and one full-screen textured
//   quad added onto the picture;
//   then glFinish, so the frame's time is the raster work's.
//
//   TFeedbackFloor floor(*Device);            // after the main context exists
//   if (floor.Ready()) double ms = floor.MeanFrameMs(300);
//
// --bench measures it after the demo's run; bench/floor_bench times it alone. It leaves
// the main context current with blending off and depth testing on. Main thread only.
#pragma once

#include <functional>

#include "device/device.h"

// A quad over the whole view with identity matrices, a bound texture laid over it once
// (the floor's passes and the bare passes of parts/bare_pass.h).
void FullViewQuad(T3dDevice& device);

class TFeedbackFloor {
 public:
  static constexpr int RenderSize = 256;
  // Frames drawn and not counted before MeanFrameMs measures.
  static constexpr int WarmupFrames = 10;

  // Makes the texture and its off-screen render target beside the device's main context.
  // `screen`: the context the on-screen passes are drawn in (null: the main context).
  explicit TFeedbackFloor(T3dDevice& device, T3dContext* screen = nullptr);

  // False when the main context or the off-screen render target is missing.
  bool Ready() const;
  // One floor frame as described above.
  void DrawFrame();
  // Called between the off-screen and the on-screen passes (--bench-parts times each
  // half beside the warp's Before and Draw).
  std::function<void()> OnBetweenPasses;
  // The layer in both passes as Cells × Cells quads of two triangles each over the view
  // (the warp's grid has 9 × 9) instead of one quad; 1, the floor's own, unless set.
  int Cells = 1;
  // The mean wall-clock time of `frames` floor frames in milliseconds, after the warm-up.
  double MeanFrameMs(int frames);

 private:
  void DrawLayer();

  T3dDevice& device_;
  T3dContext* screen_ = nullptr;
  T3dTexture* texture_ = nullptr;  // owned by the device
};
