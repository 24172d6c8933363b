#include "parts/demo_frame.h"

#include "platform/gl_api.h"

namespace {

constexpr float kFieldOfViewY = 60.0f;
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 1000.0f;
constexpr float kCameraDistance = 40.0f;

using TPartOperation = void (TDemoPart::*)();

void RunPass(std::span<TDemoPart* const> parts, double t, TPartOperation operation, const TPartCallHook& hook) {
  for (size_t slot = 0; slot < parts.size(); ++slot) {
    TDemoPart* part = parts[slot];
    if (!part || !part->IsActive(t)) continue;
    if (hook)
      hook(static_cast<int>(slot), [part, operation] { (part->*operation)(); });
    else
      (part->*operation)();
  }
}

}  // namespace

std::array<float, 4> ClearColorAt(double t) {
  if (t > SecondHalfTime) return {0.0f, 0.2f, 0.0f, 0.0f};
  return {17.0f / 255.0f, 33.0f / 255.0f, 204.0f / 255.0f, 0.0f};
}

void SetUpMainContext(T3dDevice& device, T3dContext* mainContext, double t) {
  device.SetContext(mainContext);
  Checkpoint("Activate main context");
  const std::array<float, 4> clear = ClearColorAt(t);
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
                   const TPartCallHook& hook) {
  RunPass(parts, t, &TDemoPart::Before, hook);
  Checkpoint("AllBefore done");
  SetUpMainContext(device, mainContext, t);
  RunPass(parts, t, &TDemoPart::Draw, hook);
  Checkpoint("AllDraw done");
  device.EndFrame();
}
