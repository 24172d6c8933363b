// pixel_rehearsal.h: the start-up rehearsal's frames drawn into a few pixels.
//
// The rehearsal (TfrmMain::RehearseFrames, app/main_window.h) draws unseen frames so
// that the software driver builds its code for every combination of drawing states the
// run will meet. That code is the same whatever a draw covers, but the frames' cost is
// not: at 1280x720 the rehearsal's frames filled the whole picture each, about 0.23 s of
// a 0.37 s start-up with the driver's cache warm. While a TPixelRehearsal lives, `gl` is
// a copy of the table before it whose Viewport keeps each viewport's corner and sizes it
// at most RehearsalSide pixels square; clears and copies keep their size (the driver
// clears and copies without shaded fills). Destroying it puts the table back. What the
// rehearsal leaves in each context, its viewports among it, the device restores
// (T3dOpenGLDevice::SaveStates/RestoreStates), so the run draws what it would have.
//
//   Device->SaveStates();
//   { TPixelRehearsal pixels; /* the unseen frames */ }
//   Device->RestoreStates();
//
// One at a time, main thread only, like the table.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "parts/demo_frame.h"
#include "platform/gl_api.h"

class TPixelRehearsal {
 public:
  static constexpr int RehearsalSide = 8;

  TPixelRehearsal();
  ~TPixelRehearsal();
  TPixelRehearsal(const TPixelRehearsal&) = delete;
  TPixelRehearsal& operator=(const TPixelRehearsal&) = delete;

 private:
  GlApi table_;
  GlApi* previous_;
};

// The rehearsal in steps, so that the first frame waits only for what it draws.
//
// Cold (the driver's disk cache empty or off) the driver's code for the whole run takes
// some 0.5 s to build, nearly all of it for states first met seconds into the demo. So the
// start-up rehearses only the moments within Lead of the first frame; the later ones wait
// in a TStagedRehearsal and are drawn between frames of the run, one step after each frame
// from the second on (TfrmMain::DrawFrame), and every step of a moment within Lead of the
// frame just drawn, so a moment is rehearsed before the run gets there however few frames
// a second it draws. A step is a moment drawn with the slots up to one that first plays
// there: parts draw in slot order, so those slots meet the driver's states they meet in
// the whole frame, and mostly one new part's code is built per step (under 50 ms cold;
// the first warp's step, which redraws the strand and sun into its picture, some 90 ms,
// against the 120 ms of that whole moment); the moment's last step draws every slot. A
// step leaves no trace: it keeps every part's state (TDemoPart::KeepState), the clock's
// time and every context's GL state, draws through a TPixelRehearsal, and puts them back
// (the frames are those of the whole rehearsal at the start-up, byte for byte).
//
//   TStagedRehearsal later(parts, laterTimes);      // at the start-up
//   later.AfterFrame(device, main, parts, t, bg);   // after each frame of the run
//
// Main thread only.
class T3dOpenGLDevice;
class T3dContext;
class TDemoPart;

class TStagedRehearsal {
 public:
  // Moments (centiseconds) this close to a frame are rehearsed before it is drawn.
  static constexpr double Lead = 100.0;

  struct TStep {
    double Time;   // the moment, centiseconds
    size_t Slots;  // the frame's first `Slots` slots are drawn
    bool operator==(const TStep&) const = default;
  };

  TStagedRehearsal() = default;
  // The steps of `times` (ascending), as described above.
  TStagedRehearsal(std::span<TDemoPart* const> parts, const std::vector<double>& times);

  // The steps of `times`: per moment, one for each slot whose part is active there and at
  // none of the moments before it, then one of every slot.
  static std::vector<TStep> Steps(std::span<TDemoPart* const> parts, const std::vector<double>& times);

  bool Done() const { return next_ >= steps_.size(); }
  const std::vector<TStep>& AllSteps() const { return steps_; }
  // Steps drawn so far.
  size_t StepsDrawn() const { return next_; }

  // The slot of a part that the start-up must still draw before the first frame, alone,
  // at `time`, although it first plays at a moment left for later (`later`, ascending);
  // nullopt when there is none. llvmpipe draws the chrome words' lit, sphere-mapped
  // lettering (parts/chrome_text.h) a pixel or two differently in a few frames when it
  // builds that code after the run's first frame has set up the main context than when it
  // builds it before: so one of them, the first to come in, is drawn then (one is enough
  // for all three; measured with every frame's md5; where in the driver the difference
  // comes from was not found). It costs some 0.07 s of a cold start-up.
  struct TAlone {
    double Time;
    size_t Slot;
  };
  static std::optional<TAlone> DrawnAloneBeforeTheRun(std::span<TDemoPart* const> parts,
                                                      const std::vector<double>& later);

  // After a frame of the run at demo time t: the next step, then every one whose moment
  // is within Lead of t. Returns the steps drawn.
  size_t AfterFrame(T3dOpenGLDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts, double t,
                    const TBackground& background);

 private:
  void DrawStep(T3dOpenGLDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                const TBackground& background);

  std::vector<TStep> steps_;
  size_t next_ = 0;
};
