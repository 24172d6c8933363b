#include "parts/demo_frame.h"

#include <algorithm>
#include <iterator>

#include "platform/gl_api.h"

namespace {

constexpr float kFieldOfViewY = 60.0f;
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 1000.0f;
constexpr float kCameraDistance = 40.0f;

using TPartOperation = void (TDemoPart::*)();

struct TScissor {
  GLboolean Enabled = GL_FALSE;
  GLint Box[4] = {};
  bool operator==(const TScissor& o) const {
    return Enabled == o.Enabled && std::equal(std::begin(Box), std::end(Box), std::begin(o.Box));
  }
};

TScissor CurrentScissor() {
  TScissor s;
  s.Enabled = gl->IsEnabled(GL_SCISSOR_TEST);
  gl->GetIntegerv(GL_SCISSOR_BOX, s.Box);
  return s;
}

void SetScissor(const TScissor& s) {
  gl->Scissor(s.Box[0], s.Box[1], s.Box[2], s.Box[3]);
  if (s.Enabled)
    gl->Enable(GL_SCISSOR_TEST);
  else
    gl->Disable(GL_SCISSOR_TEST);
}

// Runs `call` with every pixel write (clears included) cut away by an empty scissor
// rectangle, so the call changes all the state it would change and paints nothing.
// A scissor the call sets itself is kept; otherwise the previous one is put back.
void RunUnseen(const std::function<void()>& call) {
  const TScissor before = CurrentScissor();
  const TScissor empty = {GL_TRUE, {0, 0, 0, 0}};
  SetScissor(empty);
  call();
  if (CurrentScissor() == empty) SetScissor(before);
}

// The slot of the last active part that covers the whole picture at t; parts.size() if none.
size_t LastCoveringSlot(std::span<TDemoPart* const> parts, double t) {
  for (size_t slot = parts.size(); slot-- > 0;)
    if (parts[slot] && parts[slot]->IsActive(t) && parts[slot]->CoversPicture(t)) return slot;
  return parts.size();
}

// `firstSeen`: calls of earlier slots paint nothing (their pixels would be covered).
void RunPass(std::span<TDemoPart* const> parts, double t, TPartOperation operation, const TPartCallHook& hook,
             size_t firstSeen = 0) {
  for (size_t slot = 0; slot < parts.size(); ++slot) {
    TDemoPart* part = parts[slot];
    if (!part || !part->IsActive(t)) continue;
    std::function<void()> call = [part, operation] { (part->*operation)(); };
    if (slot < firstSeen) call = [inner = std::move(call)] { RunUnseen(inner); };
    if (hook)
      hook(static_cast<int>(slot), call);
    else
      call();
  }
}

}  // namespace

std::array<float, 4> ClearColorAt(double t) {
  if (t > SecondHalfTime) return {0.0f, 0.2f, 0.0f, 0.0f};
  return {17.0f / 255.0f, 33.0f / 255.0f, 204.0f / 255.0f, 0.0f};
}

TVec3Param DemoBackgroundKeys() {
  auto keys = std::make_shared<TKeyTrack>();
  keys->Width = 3;
  keys->Keys = {{0.0, {17.0 / 255.0, 33.0 / 255.0, 204.0 / 255.0}, ipStep},
                {SecondHalfTime / 100.0, {0.0, 0.2, 0.0}, ipStep}};
  TVec3Param background;
  background.Keys = keys;
  return background;
}

std::array<float, 4> TBackground::At(double t) const {
  if (!Color) return ClearColorAt(t);
  const auto c = Color->At({t / 100.0, t / 100.0});
  return {float(c[0]), float(c[1]), float(c[2]), 0.0f};
}

void SetUpMainContext(T3dDevice& device, T3dContext* mainContext, double t, const TBackground& background) {
  device.SetContext(mainContext);
  Checkpoint("Activate main context");
  const std::array<float, 4> clear = background.At(t);
  gl->ClearColor(clear[0], clear[1], clear[2], clear[3]);
  device.Clear(cbColor | cbDepth);
  device.BeginFrame();
  device.SetMatrixMode(mmProjection);
  device.LoadIdentity();
  const double aspect = static_cast<double>(device.GetWidth()) / static_cast<double>(device.GetHeight());
  device.Perspective(kFieldOfViewY, static_cast<float>(aspect), kNearPlane, kFarPlane);
  device.SetMatrixMode(mmModelview);
  device.LoadIdentity();
  device.Translate(0.0f, 0.0f, -kCameraDistance);
}

void DrawDemoFrame(T3dDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts, double t,
                   const TPartCallHook& hook, const TBackground& background) {
  RunPass(parts, t, &TDemoPart::Before, hook);
  Checkpoint("AllBefore done");
  SetUpMainContext(device, mainContext, t, background);
  // Parts drawn before one that covers the whole picture change state as usual, but
  // their pixels are not painted: they would never be seen.
  const size_t covering = LastCoveringSlot(parts, t);
  RunPass(parts, t, &TDemoPart::Draw, hook, covering == parts.size() ? 0 : covering);
  Checkpoint("AllDraw done");
  device.EndFrame();
}
