/*
 * Sets the time a part took beside that of a plain pass doing the same kind of drawing, and
 * averages both over a run. FairBareWork turns the figures a part left from its last draw into a
 * work description, TBareStage draws and times that in its own off-screen context, and
 * TBareComparison pairs a part's two calls per frame, sums the times by slot and writes them as
 * JSON. BeginFrame must come before a frame's Add calls, because the pairing counts calls from it.
 */
#include "parts/bare_work.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "parts/bare_pass.h"
#include "parts/fade_overlays.h"
#include "parts/feedback_floor.h"
#include "parts/feedback_warp.h"
#include "parts/plastic_text.h"
#include "platform/gl_api.h"

namespace {

// At opacity 0 the work exists but has no share: the frame still counts, with a bare time of 0. An
// empty result would drop the frame instead.
std::optional<TBareWork> FadeWork(float opacity) {
  if (opacity >= 1.0f) return TBareWork{.Pass = TFairPass::FlatOpaque};
  if (opacity > 0.0f) return TBareWork{.Pass = TFairPass::FlatBlended};
  return TBareWork{.Pass = TFairPass::FlatBlended, .Share = 0.0};
}

const char* PassName(TFairPass pass) {
  switch (pass) {
    case TFairPass::Floor: return "floor";
    case TFairPass::FlatOpaque: return "flat opaque";
    case TFairPass::FlatBlended: return "flat blended";
    case TFairPass::BlendedSprite: return "blended sprite";
  }
  return "";
}

std::string Number(double v) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(v)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

}  // namespace

std::optional<TBareWork> FairBareWork(const TDemoPart& part) {
  if (const auto* warp = dynamic_cast<const T8x8Clear*>(&part)) {
    // A share that isn't finite can't be turned into rectangles, so the frame gets no comparison.
    if (!std::isfinite(warp->GlowShare)) return std::nullopt;
    return TBareWork{.Pass = TFairPass::Floor, .GlowShare = warp->GlowShare, .LinkedMs = warp->LinkedMs};
  }
  if (const auto* fade = dynamic_cast<const TBB*>(&part)) return FadeWork(fade->DrawnOpacity);
  if (const auto* fade = dynamic_cast<const TBB2*>(&part)) return FadeWork(fade->DrawnOpacity);
  if (const auto* fade = dynamic_cast<const TFadePart*>(&part)) return FadeWork(fade->DrawnOpacity);
  if (const auto* sprite = dynamic_cast<const TPlastcText*>(&part)) {
    if (!std::isfinite(sprite->DrawnWidthShare) || !std::isfinite(sprite->DrawnHeightShare)) return std::nullopt;
    // An empty rectangle in either direction means nothing was drawn, which TimeOnce answers with
    // zero times.
    const bool drawn = sprite->DrawnWidthShare > 0 && sprite->DrawnHeightShare > 0;
    return TBareWork{.Pass = TFairPass::BlendedSprite, .Share = drawn ? 1.0 : 0.0,
                     .TexelsPerPixel = sprite->DrawnTexelsPerPixel, .WidthShare = sprite->DrawnWidthShare,
                     .HeightShare = sprite->DrawnHeightShare};
  }
  return std::nullopt;
}

// Both sets of passes draw into the same target context. The type is complete only in this file,
// so the stage's destructor has to be defined here for the unique_ptr to delete it.
struct TBareStage::TPasses {
  TPasses(T3dDevice& device, T3dContext* target) : Bare(device, target), Floor(device, target) {}
  TBarePasses Bare;
  TFeedbackFloor Floor;
};

TBareStage::TBareStage(T3dDevice& device) : device_(device) {
  T3dContext* main = device.MainContext;
  if (!main) return;
  T3dContext* current = device.CurrentContext;
  device.SetContext(main);
  target_ = device.CreateTexture({.Width = main->GetWidth(), .Height = main->GetHeight(), .MipLevels = 1,
                                  .SourceFormat = sfRGB, .InternalFormat = ifRGB8,
                                  .RenderTargetWindow = main->Window});
  // Without a render context passes_ stays null and the stage is not ready.
  if (target_->GetRenderContext()) {
    passes_ = std::make_unique<TPasses>(device, target_->GetRenderContext());
    // A grid of GridWidth points has one cell fewer along a side.
    passes_->Floor.Cells = T8x8Clear::GridWidth - 1;
    // The depth the sprite pass is tested against: cleared once, and no pass writes it.
    device.SetContext(target_->GetRenderContext());
    device.Clear(cbColor | cbDepth);
  }
  device.SetContext(current);
  T8x8Clear::TimeLinkedDraws = true;
}

TBareStage::~TBareStage() { T8x8Clear::TimeLinkedDraws = false; }

bool TBareStage::Ready() const { return passes_ && passes_->Bare.Ready() && passes_->Floor.Ready(); }

TBareStage::TTimes TBareStage::TimeOnce(const TBareWork& work) {
  // Tested before Ready, so work that draws nothing costs 0 even on a stage that cannot draw.
  if (work.Share <= 0) return {};
  if (!Ready()) return {NAN, NAN};
  // What the device keeps of the main context's state, which the passes set for theirs.
  T3dContext* current = device_.CurrentContext;
  const uint8_t matrixMode = device_.MatrixMode;
  T3dTexture* textures[T3dDevice::kUnits];
  uint8_t envs[T3dDevice::kUnits];
  std::copy(std::begin(device_.Textures), std::end(device_.Textures), std::begin(textures));
  std::copy(std::begin(device_.TextureEnv), std::end(device_.TextureEnv), std::begin(envs));

  const TBareSprite sprite{.TexelsPerPixel = work.TexelsPerPixel, .WidthShare = work.WidthShare,
                           .HeightShare = work.HeightShare};
  const auto draw = [&] {
    switch (work.Pass) {
      case TFairPass::Floor:
        passes_->Floor.DrawFrame();
        // Splits the share into whole views and a remainder. A share of 2.25 draws two full
        // rectangles and one with sides of sqrt(0.25) = 0.5, which covers the last quarter.
        for (double left = work.GlowShare; left > 0; left -= 1.0) {
          const double side = std::sqrt(std::min(left, 1.0));
          passes_->Bare.Draw(TBarePass::AddedTextured, {.WidthShare = side, .HeightShare = side});
        }
        break;
      case TFairPass::FlatOpaque: passes_->Bare.Draw(TBarePass::FlatOpaque); break;
      case TFairPass::FlatBlended: passes_->Bare.Draw(TBarePass::FlatBlended); break;
      case TFairPass::BlendedSprite: passes_->Bare.Draw(TBarePass::BlendedSprite, sprite); break;
    }
  };
  // The first of each kind compiles the rasteriser's code for its state: not counted.
  if (!warm_[size_t(work.Pass)]) {
    for (int i = 0; i < TBarePasses::WarmupPasses; ++i) draw();
    warm_[size_t(work.Pass)] = true;
  }
  // The switch and the wait come before the clock starts, so neither they nor commands still
  // queued are charged to the pass.
  device_.SetContext(target_->GetRenderContext());
  gl->Finish();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // Only the floor pass has a callback to move this. For the other kinds it stays equal to the
  // start, so Before is exactly 0 and the whole time falls to Draw.
  Clock::time_point between = start;
  passes_->Floor.OnBetweenPasses = [&between] {
    gl->Finish();
    between = Clock::now();
  };
  draw();
  gl->Finish();
  // The callback refers to a local variable and must not outlive this call.
  passes_->Floor.OnBetweenPasses = nullptr;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const TTimes times{ms(between - start), ms(Clock::now() - between)};

  device_.SetContext(current);
  // Written straight into the device's records: the passes changed the GL state of the stage's
  // context, while the main context kept its own.
  device_.MatrixMode = matrixMode;
  std::copy(std::begin(textures), std::end(textures), std::begin(device_.Textures));
  std::copy(std::begin(envs), std::end(envs), std::begin(device_.TextureEnv));
  return times;
}

// slots_ is sized from the member, since the parameter has already been moved from; this relies on
// classNames_ being declared before slots_.
TBareComparison::TBareComparison(int warmup, std::vector<std::string> classNames)
    : warmup_(warmup), classNames_(std::move(classNames)), slots_(classNames_.size()) {}

void TBareComparison::BeginFrame() {
  ++frame_;
  for (TSlot& slot : slots_) slot.CallsThisFrame = 0;
}

void TBareComparison::Add(int slot, double milliseconds, const TDemoPart* part, bool painted, TBareStage& stage) {
  if (slot < 0 || size_t(slot) >= slots_.size()) return;
  TSlot& s = slots_[size_t(slot)];
  // The first call's time is only stored, the second completes the pair, and further calls in the
  // frame are ignored. The count advances even for frames left out, so the pairing holds.
  const int call = s.CallsThisFrame++;
  if (call == 0) s.BeforeMs = milliseconds;
  if (call != 1 || frame_ < warmup_ || !painted || !part) return;
  const std::optional<TBareWork> work = FairBareWork(*part);
  if (!work) return;
  ++s.Frames;
  // With 6 ms in Before, 2 of them spent in linked parts, 4 are counted as the part's own.
  s.CostBeforeMs += s.BeforeMs - work->LinkedMs;
  s.LinkedMs += work->LinkedMs;
  s.CostDrawMs += milliseconds;
  const TBareStage::TTimes bare = stage.TimeOnce(*work);
  // A stage that is not ready returns NaN, which spreads through these sums and comes out as null
  // in the JSON.
  s.BareBeforeMs += bare.BeforeMs;
  s.BareDrawMs += bare.DrawMs;
  // Frames without drawing are left out here, so the report names just the passes that ran. A fade
  // seen at full and at partial opacity reads "flat opaque + flat blended".
  if (work->Share > 0) ++s.PassFrames[size_t(work->Pass)];
}

std::string TBareComparison::JsonField() const {
  // Begins with a comma because it is appended after another field; with no slot to report the
  // array is empty.
  std::string json = ",\"fair\":[";
  bool first = true;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const TSlot& s = slots_[i];
    // Also keeps the divisions below from dividing by zero.
    if (s.Frames == 0) continue;
    std::string names;
    for (int k = 0; k < FairPassCount; ++k)
      if (s.PassFrames[size_t(k)] > 0) names += (names.empty() ? "" : " + ") + std::string(PassName(TFairPass(k)));
    const double cost = (s.CostBeforeMs + s.CostDrawMs) / s.Frames, bare = (s.BareBeforeMs + s.BareDrawMs) / s.Frames;
    // A bare time of 0 or NaN gives NaN, printed as null. The ratios are taken from sums, not
    // averaged per frame, so longer frames weigh more: costs of 2 and 4 ms against 1 and 3 give 6
    // / 4 = 1.5.
    const auto ratio = [](double part, double bareMs) { return bareMs > 0 ? part / bareMs : NAN; };
    json += std::string(first ? "" : ",") + "{\"slot\":" + std::to_string(i) + ",\"class\":\"" + classNames_[i] +
            "\",\"bare\":\"" + names + "\",\"frames\":" + std::to_string(s.Frames) + ",\"ms\":" + Number(cost) +
            ",\"bare_ms\":" + Number(bare) + ",\"x_bare\":" + Number(ratio(cost, bare)) +
            ",\"x_before\":" + Number(ratio(s.CostBeforeMs, s.BareBeforeMs)) +
            ",\"x_draw\":" + Number(ratio(s.CostDrawMs, s.BareDrawMs)) +
            ",\"linked_ms\":" + Number(s.LinkedMs / s.Frames) + "}";
    first = false;
  }
  return json + "]";
}
