// demo_frame.h: one frame of the timeline, drawn the same way by everyone who draws one
// (the runner, its start-up rehearsal, the benchmarks, the parts' tests), and the values
// that shape every frame.
//
// A frame at demo time t, in this order: every active part's Before in slot order; the
// main context made current; cleared with the colour of the moment (blue up to and
// including SecondHalfTime, dark green after); the projection (60°, aspect = width /
// height, 1 … 1000) and the camera 40 units in front of the origin; every active part's
// Draw in slot order; EndFrame. A part is active when IsActive(t). When an active part
// covers the whole picture at t (CoversPicture), the Draws of the slots before it run
// with an empty scissor rectangle: they change GL state as always but paint no pixel
// and write no depth, which nothing after a covering part may rely on. Presenting the frame
// (which advances the clock) is the caller's: the runner adds its checkpoints, Present
// and the caption around this.
//
//   DrawDemoFrame(*Device, MainContext, Parts, Device->Timing->DemoTime());
//   DrawDemoFrame(device, main, parts, t, [&](int slot, const std::function<void()>& call) {
//     fence(); call(); fence(); });            // a benchmark timing each part's calls
//
// Main thread only, with the device's contexts.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>

#include "parts/demo_part.h"
#include "parts/part_params.h"

// Where the demo's second half begins and where the demo ends, in centiseconds.
inline constexpr double SecondHalfTime = 7268.0;
inline constexpr double DemoEndTime = 11500.0;

// The main context's clear colour (red, green, blue, alpha) for a frame at demo time t:
// the first half's blue (17, 33, 204) / 255 up to and including SecondHalfTime, dark
// green after it.
std::array<float, 4> ClearColorAt(double t);

// The main context's clear colour over a whole demo: the demo's own (ClearColorAt) unless
// Color is given; its keys count seconds of demo time. Alpha is 0.
struct TBackground {
  std::optional<TVec3Param> Color;
  std::array<float, 4> At(double t) const;
};

// ClearColorAt as keys of a background (a step to green at SecondHalfTime): what a demo
// file writes for the demo's own background.
TVec3Param DemoBackgroundKeys();

// Runs one part's Before or Draw: `call` makes the call; `slot` is the part's place in
// the list handed to DrawDemoFrame. Without a hook the call is simply made.
using TPartCallHook = std::function<void(int slot, const std::function<void()>& call)>;

// Makes `mainContext` current and sets it up for a frame at t: clear colour (the
// background's), clear of colour and depth, BeginFrame, projection and camera.
void SetUpMainContext(T3dDevice& device, T3dContext* mainContext, double t, const TBackground& background = {});

// One frame at t of `parts` (null entries are empty slots), as described above.
void DrawDemoFrame(T3dDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts, double t,
                   const TPartCallHook& hook = {}, const TBackground& background = {});
