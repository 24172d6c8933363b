// demo_replay.h: any moment of the timeline, as an uninterrupted run shows it.
//
// What a frame at demo time T shows depends on the frames before it: the credits move
// by every drawn frame's duration (twice per frame inside the first warp), the trumpet's
// fly-away starts once, the kub's panels keep the row each last showed, and the
// feedback warps' pictures hold the trails of the seconds before. A start point or a
// jump therefore replays the timeline from 0 at the run's frame rate: every part is
// rewound, each frame before T advances the active parts' own state (AdvanceBefore,
// AdvanceDraw) without painting, and only the last ReplayPaintFrames run their first
// pass for real, so the warps' pictures hold the trails still visible at T.
//
//   const TReplayFrame at = ReplayDemoUpTo(*Device, MainContext, Parts, 56.0, 30.0);
//   Device->Timing->SeekFrame(at.Seconds, at.LastFrameSeconds);
//   DrawDemoFrame(*Device, MainContext, Parts, Device->Timing->DemoTime());
//
// Main thread only, with the device's contexts; the replay changes the clock.
#pragma once

#include <cstdint>
#include <span>

#include "parts/demo_part.h"

// Frames before the target that are painted off-screen again. A warp's picture loses 1 %
// per frame, but in 8 bits the faintest levels stop fading, so a haze builds up over
// many frames; 480 frames bring it within a mean of 0.001 of an uninterrupted run
// across the demo (a third as many leave 0.05 after the credits).
inline constexpr int64_t ReplayPaintFrames = 480;

// The first frame of an uninterrupted run at or after the replay's target.
struct TReplayFrame {
  int64_t Index = 0;              // frames before it, counted from the run's frame at 0
  double Seconds = 0;             // its demo time
  double LastFrameSeconds = 0;    // the duration of the frame before it (0 for the first frame)
};

// Frame `index` of an uninterrupted run at `fps` from 0: its time and the duration of
// the frame before it, computed, not summed.
TReplayFrame ReplayFrameAt(int64_t index, double fps);

// Brings `parts` to where an uninterrupted run at `fps` frames per second has them just
// before it draws its first frame at or after `seconds`, and returns that frame. The
// clock is left at the last replayed frame.
TReplayFrame ReplayDemoUpTo(T3dDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                            double seconds, double fps);
