// kub.h: the cube of the second half — a swinging, spinning cube whose faces show the
// second feedback warp's live picture tinted green, with four spinning greeting panels
// just in front of its side faces.
//
// Every quarter turn of the cube one panel, while it is turned away from the viewer,
// takes the next greeting row of "greets.png" (sixteen rows stacked top to bottom), so
// the greetings come round one after another. The warp draws the kub into its own
// picture as well as the runner drawing it on screen, so Draw runs twice per frame; the
// panel update gives the same result both times.
//
//   TKub kub; kub.Init(setup);                       // loads greets.png (or letters Lines), chrome.jpg, boj.y3d
//   kub.SetTexture(1, warp.RenderTexture);           // what the schedule's cross-link does
//   kub.Draw();                                      // each frame, main or warp context current
//
// Draw leaves GL_CULL_FACE enabled on purpose (later parts draw front faces only);
// everything else it switches on it switches off again. From the kub's first frame on,
// the main context culls, so that is history as the panel rows are: AdvanceDraw turns it
// on as Draw does, and Rewind and RestoreState put the main context's culling back as it
// was at that point of the run (off before the kub's first frame, on from it), so a jump
// from the second half back into the first draws the first half's parts unculled again.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "parts/demo_part.h"
#include "parts/part_params.h"
#include "scene/tree.h"

class T3dTexture;

// One corner of the cube: texture coordinate, then position.
struct TKubVertex {
  float U, V;
  float X, Y, Z;
};

// The cube as one GL_QUADS batch: faces z+, z−, y+, y−, x+, x−, four corners each,
// counter-clockwise seen from outside so back-face culling removes only the far faces.
inline constexpr float KubHalfSize = 10.0f;
inline constexpr std::array<TKubVertex, 24> KubVertices = {{
    {1, 1, 10, 10, 10},   {0, 1, -10, 10, 10},   {0, 0, -10, -10, 10},   {1, 0, 10, -10, 10},     // z = +10
    {1, 0, 10, -10, -10}, {0, 0, -10, -10, -10}, {0, 1, -10, 10, -10},   {1, 1, 10, 10, -10},     // z = −10
    {1, 0, 10, 10, -10},  {0, 0, -10, 10, -10},  {0, 1, -10, 10, 10},    {1, 1, 10, 10, 10},      // y = +10
    {1, 1, 10, -10, 10},  {0, 1, -10, -10, 10},  {0, 0, -10, -10, -10},  {1, 0, 10, -10, -10},    // y = −10
    {1, 1, 10, 10, 10},   {0, 1, 10, -10, 10},   {0, 0, 10, -10, -10},   {1, 0, 10, 10, -10},     // x = +10
    {1, 0, -10, 10, -10}, {0, 0, -10, -10, -10}, {0, 1, -10, -10, 10},   {1, 1, -10, 10, 10},     // x = −10
}};

inline constexpr int KubPanelCount = 4;
inline constexpr int KubGreetingRows = 16;     // rows of greets.png
inline constexpr double KubTurnRate = 0.6;     // degrees of spin per hundredth of a second
inline constexpr double KubPanelEpoch = 7433;  // demo time the quarter turns are counted from

class TKub : public TDemoPart {
 public:
  static constexpr const char* Summary =
      "a swinging, spinning cube showing a picture, with greeting panels spinning before its sides";

  std::string Greets = "greets.png";     // sixteen greeting rows, top to bottom
  // Given: the greeting rows are lettered from these lines at Init, in the look of
  // greets.png (the first line in the regular face, as its heading), instead of Greets.
  std::vector<std::string> Lines;
  std::string Faces = "chrome.jpg";      // the faces' picture until FacesFrom's replaces it
  std::string FacesFrom;                 // id of the part whose picture the faces show
  std::string Model = "boj.y3d";         // held with the part, not painted
  TVec3Param Tint = {{0.0, 0.2, 0.0}};   // added to the faces' picture

  T3dTexture* GreetsTexture = nullptr;  // luminance, 16 greeting rows; clamped
  T3dTexture* CubeTexture = nullptr;    // Faces until the warp's picture replaces it
  std::shared_ptr<TgrTree> ObjTree;     // mesh "obj" of Model; held, not painted
  std::array<int32_t, KubPanelCount> PanelRows = {-1, -1, -1, -1};  // greeting row per panel, −1 none
  bool CullingLeftOn = false;  // a frame of the kub drawn or advanced since Rewind: the main context culls

  void Init(const TDemoSetup& setup) override;
  void Draw() override;
  // No greeting on any panel, and the main context's culling off as before the first frame.
  void Rewind() override;
  // The panel rows one Draw updates, and the culling it leaves on.
  void AdvanceDraw() override;
  // The panel rows and whether the main context culls.
  std::shared_ptr<const TPartState> KeepState() override;
  void RestoreState(const TPartState& state) override;

  // Replaces texture number `index`: 0 GreetsTexture, 1 CubeTexture (the schedule's
  // cross-link gives the cube the second warp's picture). Other numbers are ignored.
  void SetTexture(int index, T3dTexture* texture);

  static void DescribeParams(TParamTable<TKub>& p);

  // Step of Draw: when the quarter turn counted from KubPanelEpoch has advanced, the
  // panel it belongs to takes the next greeting row. Depends only on t.
  void UpdatePanelRows(double t);

  // Swing amplitude at t: 16 until t = 10160, then growing by 0.1 per hundredth.
  static double SwingAmplitude(double t);

 private:
  T3dTexture* LetterGreetings(const TDemoSetup& setup) const;
  // CullingLeftOn := on, and GL_CULL_FACE of the main context with it when that context is
  // current (the runner's, between frames; a warp's off-screen pass never is).
  void LeaveCulling(bool on);
  void DrawCube(double t);
  void DrawPanels(double t);
};
