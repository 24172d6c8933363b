// range_replay.h: the replay before a range's first frame (--first-frame K), with only
// the paintings that frame can still see.
//
// A range of a capture replays the run's frames before its first exactly, painting every
// active part's own pictures (a feedback warp's trails) as the run paints them. A part
// whose window has closed before the range's first frame is never active again in the
// range (its clock only moves on), so what it painted can be seen there only through
// another part: one that links to it (shows its picture, draws it as an overlay). Such
// a part, linked by none, advances its state in the replay without painting
// (AdvanceBefore in place of Before): the frames of the range are the same, and a range
// after the built-in demo's first warp skips the 256x256 scene of every frame up to its
// end. A replay that draws some frame whole (a part keeps what others drew:
// TDemoPart::ReplaysWithThePicture) paints every part, as before, since that frame reads
// the pictures of every part active in it.
//
//   const TRangeReplay plan = PlanRangeReplay(parts, LinkedParts(registry, demoParts), count, timeAt, timeAt(count));
//   for (int64_t k = 0; k < count; ++k) ReplayRangeFrame(device, mainContext, parts, plan, timeAt(k), background);
//
// What the farm's plan of ranges weighs (scripts/farm-plan.awk, from --run-info): the
// frames in which a part painting a picture of its own is active, and whether another
// part links to it (ReplayPaintSpans). Main thread, with the device's contexts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "app/frame_rate.h"
#include "parts/demo_frame.h"
#include "parts/demo_part.h"

class TPartRegistry;
struct TDemoParts;
struct TDemoDescription;

// By slot: true where some part of `parts` links to that slot's part (a Part, Parts or
// Picture parameter naming its id).
std::vector<bool> LinkedParts(const TPartRegistry& registry, const TDemoParts& parts);

// What each part's replay does before the range.
struct TRangeReplay {
  std::vector<bool> Paints;  // by slot: Before (true) or AdvanceBefore (false)
  bool All = true;           // every part paints (the replay as an uninterrupted run's)
};

// The plan for a replay of `count` frames, frame k at demo time `timeAt(k)`
// (centiseconds), before a range whose first frame is at `firstTime`.
TRangeReplay PlanRangeReplay(std::span<TDemoPart* const> parts, const std::vector<bool>& linked, int64_t count,
                             const std::function<double(int64_t)>& timeAt, double firstTime);

// One replayed frame at t (the clock already there), as ReplayDemoFrame replays it with
// painting, except that a part the plan does not paint only advances.
void ReplayRangeFrame(T3dDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                      const TRangeReplay& plan, double t, const TBackground& background = {});

// The run's frames [First, End) in which a part whose class renders a picture of its own
// (a feedback warp) is active; Linked when another part of the demo links to it. A
// range's replay before frame F paints the frames of every span before F that contains
// F or is linked; the rest of the replay only advances, at a few microseconds a frame.
// Frame k shows `startSeconds` + k·Den/Num s; `frames` is the run's count.
struct TPaintSpan {
  int64_t First = 0;
  int64_t End = 0;
  bool Linked = false;
};
std::vector<TPaintSpan> ReplayPaintSpans(const TDemoDescription& demo, const TPartRegistry& registry,
                                         double startSeconds, TFrameRate rate, int64_t frames);
