/*
 * Holds the part of a rendering device that needs no graphics API: the current context, the matrix
 * mode and the state of the texture units. The setters only record, for an implementation to push
 * later, and Present hands the swap to the current context.
 */
#include "device/device.h"

namespace {

// Units arrive as bytes and are taken modulo 128; only 0 … 7 have a place.
bool UnitInRange(uint8_t& unit) {
  // Written back through the reference, as the callers index their arrays with the reduced value:
  // 0x83 becomes 3 and lands in unit 3, while 0x08 stays 8 and is refused.
  unit &= 0x7F;
  return unit < T3dDevice::kUnits;
}

}  // namespace

T3dDevice::T3dDevice(PerfCounter* counter) : Timing(std::make_unique<T3dTiming>(counter)) {}

T3dDevice::~T3dDevice() = default;

void T3dDevice::SetContext(T3dContext* context) {
  if (CurrentContext) CurrentContext->Deactivate();
  CurrentContext = context;
  if (context) context->Activate();
}

uint8_t T3dDevice::GetMatrixMode() { return MatrixMode; }

void T3dDevice::SetMatrixMode(uint8_t mode) { MatrixMode = mode; }

void T3dDevice::SetTexture(uint8_t unit, T3dTexture* texture) {
  if (UnitInRange(unit)) Textures[unit] = texture;
}

void T3dDevice::SetTextureEnv(uint8_t unit, uint8_t mode) {
  if (UnitInRange(unit)) TextureEnv[unit] = mode;
}

void T3dDevice::SetTexGen(uint8_t unit, uint8_t coordinate, uint8_t mode) {
  if (!UnitInRange(unit) || coordinate > 3) return;
  TexGen[unit][coordinate] = {mode != 0, mode};
}

void T3dDevice::Perspective(float, float, float, float) {}

void T3dDevice::BeginFrame() {}

void T3dDevice::EndFrame() {}

int32_t T3dDevice::GetWidth() { return CurrentContext ? CurrentContext->GetWidth() : -1; }

int32_t T3dDevice::GetHeight() { return CurrentContext ? CurrentContext->GetHeight() : -1; }

void T3dDevice::Present() {
  if (!CurrentContext) return;
  CurrentContext->SwapBuffers();
  if (CurrentContext == MainContext) Timing->Tick();
}

void T3dContext::SetPixelFormat(int32_t index) { PixelFormatIndex = index; }

void T3dContext::SetDevice(T3dDevice* device) { Device = device; }

void T3dContext::Init(const TContextRequest&) {}
