// feedback_warp.h: T8x8Clear, the feedback warp that gives the demo its smeared trails.
//
// The part keeps a 256x256 RenderTexture holding the previous frame's picture. In its
// first pass (Before) it draws into that texture's own render target: the previous
// picture through a wobbling 10x10 grid at 99 % brightness, then the parts it links
// to, and copies the result back into the texture. In the second pass (Draw) it clears
// the screen and lays the same wobbling texture over the whole view, so every linked
// part leaves trails that drift and lose 1 % of their brightness per frame.
//
// Links (set by the schedule after Init): link field 0 is PrimaryOverlay, drawn
// off-screen in place of the glow quads; fields 1–3 are Overlays[0..2], drawn
// off-screen after it. Linked parts are drawn only while their own window contains
// the frame's time (strictly); their Enabled flag is not consulted. Without a primary
// overlay the part draws its glow quads (from "tst.jpg") in both passes.
//
// Parameters (DescribeParams): the glow quads' picture, the picture's size, how much of
// the previous picture each frame keeps (decay), how far it grows (zoom) and turns (turn)
// from frame to frame, how far the grid wobbles, and the parts linked in.
//
// A render target with no context at all is not drawn into: Before then leaves
// RenderTexture as it was and Draw shows it unchanged. On either kind of render target
// (off-screen buffer or the window's fallback corner) the off-screen picture starts
// from black, so the trails decay the same way. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "parts/demo_part.h"
#include "parts/part_params.h"

class TgrPrimitive;

// Random numbers of one grid vertex, each in [0, 1).
struct TJitter {
  float a = 0, b = 0, c = 0;
};

class T8x8Clear : public TDemoPart {
 public:
  static constexpr int GridWidth = 10;
  static constexpr int GridHeight = 10;
  static constexpr int RenderSize = 256;
  static constexpr int LinkCount = 4;  // link field 0: PrimaryOverlay; 1–3: Overlays

  static constexpr const char* Summary =
      "a feedback warp: the previous picture through a wobbling grid, fading, with the linked parts drawn into it";

  std::string Image = "tst.jpg";       // the glow quads' picture
  int Size = RenderSize;               // side of the feedback picture in pixels
  TNumberParam Decay = 0.99;           // brightness the previous picture keeps each frame
  TNumberParam Zoom = 1.0;             // the previous picture's scale each frame
  TNumberParam Turn = 0.0;             // degrees the previous picture turns each frame
  TNumberParam Wobble = 0.02;          // the grid's wobble, of the picture's width
  std::string PrimaryId;               // ids of the linked parts, as a demo file names them
  std::vector<std::string> OverlayIds;

  T3dTexture* ImageTexture = nullptr;   // Image, RGB, repeating: the glow quads' picture
  T3dTexture* RenderTexture = nullptr;  // Size × Size RGB with a render target: the feedback picture
  std::shared_ptr<TgrPrimitive> Grid;   // 10x10 vertices mapping RenderTexture over the view
  std::array<TJitter, GridWidth * GridHeight + 1> Jitter{};  // per vertex; 0..10 also drive the glow quads
  TDemoPart* PrimaryOverlay = nullptr;  // not owned
  bool RenderingOffscreen = false;      // true only while Before draws into the render target
  // The share of the view the last on-screen glow quads covered, summed (NaN where one
  // was not seen square on), for --bench-parts' bare passes beside the warp.
  double GlowShare = 0;
  // Set (by --bench-parts): each linked part's Draw off-screen is fenced with glFinish and
  // the last Before's total kept in LinkedMs, so the warp's own passes can be told apart.
  static inline bool TimeLinkedDraws = false;
  double LinkedMs = 0;
  std::array<TDemoPart*, 3> Overlays{};  // not owned

  void Init(const TDemoSetup& setup) override;
  void Before() override;
  void Draw() override;
  // RenderTexture black again, as uploaded.
  void Rewind() override;
  // What Before's off-screen pass changes in the linked parts (their AdvanceDraw); the
  // picture itself is not drawn.
  void AdvanceBefore() override;
  // The feedback picture (RenderTexture's pixels).
  std::shared_ptr<const TPartState> KeepState() override;
  void RestoreState(const TPartState& state) override;

  // Link field 0 → PrimaryOverlay, 1..3 → Overlays[field − 1]; other fields are ignored.
  void SetLink(int field, TDemoPart* part);

  static void DescribeParams(TParamTable<T8x8Clear>& p);

  // The glow quads' brightness at t: 0 up to timeOrigin, rising to 1 over 100, 0 above 10000.
  static double GlowBrightness(double t, double timeOrigin);
  // Texture coordinate of vertex k at time t, from its base coordinate and jitter, for a
  // wobble of `radius` (of the picture's width).
  static void WobbledTexCoord(int k, const TJitter& jitter, double t, float& u, float& v, double radius = 0.02);
  // Position and base texture coordinate of vertex k.
  static void GridVertex(int k, float& x, float& y, float& u, float& v);

 private:
  void BuildGrid();
  void WobbleGrid(double t);
  void CarryMainMatrices(T3dContext* target);
  void RenderOffscreen();
  void PaintWarpedPicture(double t);
  void DrawPrimaryOverlayStep(double t);
  void DrawGlowQuads(double t);
  void DrawOverlays(double t);
  void DrawLinked(TDemoPart& part);
};
