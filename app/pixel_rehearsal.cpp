#include "app/pixel_rehearsal.h"

#include <algorithm>
#include <memory>

#include "device/opengl_device.h"
#include "parts/chrome_text.h"
#include "parts/demo_part.h"
#include "parts/part_state.h"

namespace {

GlApi* gForwardTo = nullptr;  // the table the rehearsal's viewports go on to

void SmallViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  gForwardTo->Viewport(x, y, std::min(width, GLsizei(TPixelRehearsal::RehearsalSide)),
                       std::min(height, GLsizei(TPixelRehearsal::RehearsalSide)));
}

}  // namespace

TPixelRehearsal::TPixelRehearsal() : table_(*gl), previous_(gl) {
  gForwardTo = previous_;
  table_.Viewport = &SmallViewport;
  gl = &table_;
}

TPixelRehearsal::~TPixelRehearsal() {
  gl = previous_;
  gForwardTo = nullptr;
}

TStagedRehearsal::TStagedRehearsal(std::span<TDemoPart* const> parts, const std::vector<double>& times)
    : steps_(Steps(parts, times)) {}

std::vector<TStagedRehearsal::TStep> TStagedRehearsal::Steps(std::span<TDemoPart* const> parts,
                                                             const std::vector<double>& times) {
  std::vector<TStep> steps;
  std::vector<bool> seen(parts.size(), false);
  for (double t : times) {
    for (size_t slot = 0; slot < parts.size(); ++slot) {
      if (!parts[slot] || !parts[slot]->IsActive(t) || seen[slot]) continue;
      seen[slot] = true;
      if (slot + 1 < parts.size()) steps.push_back({t, slot + 1});
    }
    steps.push_back({t, parts.size()});
  }
  return steps;
}

std::optional<TStagedRehearsal::TAlone> TStagedRehearsal::DrawnAloneBeforeTheRun(std::span<TDemoPart* const> parts,
                                                                                const std::vector<double>& later) {
  for (double t : later)
    for (size_t slot = 0; slot < parts.size(); ++slot)
      if (dynamic_cast<const TChromeText*>(parts[slot]) && parts[slot]->IsActive(t)) return TAlone{t, slot};
  return std::nullopt;
}

size_t TStagedRehearsal::AfterFrame(T3dOpenGLDevice& device, T3dContext* mainContext,
                                    std::span<TDemoPart* const> parts, double t, const TBackground& background) {
  size_t drawn = 0;
  while (!Done() && (drawn == 0 || steps_[next_].Time <= t + Lead)) {
    DrawStep(device, mainContext, parts, background);
    ++drawn;
  }
  return drawn;
}

// Everything the step's frame changes is put back: the parts' own states, the clock's
// time, every context's GL state and the current context. The pictures the step paints
// are a few pixels of buffers that the next frame clears or a part's state puts back.
void TStagedRehearsal::DrawStep(T3dOpenGLDevice& device, T3dContext* mainContext,
                                std::span<TDemoPart* const> parts, const TBackground& background) {
  const TStep step = steps_[next_++];

  device.FinishContexts();  // the last frame's copies into the parts' pictures made before they are kept
  std::vector<std::shared_ptr<const TPartState>> kept(parts.size());
  for (size_t slot = 0; slot < parts.size(); ++slot)
    if (parts[slot]) kept[slot] = parts[slot]->KeepState();
  T3dTiming& clock = *device.Timing;
  const double total = clock.Total;
  T3dContext* current = device.CurrentContext;
  device.SaveStates();
  {
    TPixelRehearsal pixels;
    clock.Seek(step.Time / 100.0);
    DrawDemoFrame(device, mainContext, parts.first(step.Slots), step.Time, {}, background);
  }
  device.FinishContexts();  // the driver's work done in this step, and before the pictures are put back
  clock.Total = total;
  // Written back in place (TexSubImage): a picture made again (Rewind's upload) would be
  // storage the parts' own contexts have not seen, and the next frames differ.
  for (size_t slot = 0; slot < parts.size(); ++slot)
    if (kept[slot]) parts[slot]->RestoreState(*kept[slot]);
  device.SetContext(current);
  device.RestoreStates();
}
