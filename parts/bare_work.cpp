#include "parts/bare_work.h"

#include <cmath>
#include <cstdio>

#include "parts/bare_pass.h"
#include "parts/fade_overlays.h"
#include "parts/feedback_floor.h"
#include "parts/feedback_warp.h"
#include "parts/plastic_text.h"

namespace {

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
  if (!std::isfinite(v)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

}  // namespace

std::optional<TBareWork> FairBareWork(const TDemoPart& part) {
  if (dynamic_cast<const T8x8Clear*>(&part)) return TBareWork{.Pass = TFairPass::Floor};
  if (const auto* fade = dynamic_cast<const TBB*>(&part)) return FadeWork(fade->DrawnOpacity);
  if (const auto* fade = dynamic_cast<const TBB2*>(&part)) return FadeWork(fade->DrawnOpacity);
  if (const auto* fade = dynamic_cast<const TFadePart*>(&part)) return FadeWork(fade->DrawnOpacity);
  if (const auto* sprite = dynamic_cast<const TPlastcText*>(&part)) {
    if (!std::isfinite(sprite->DrawnWidthShare) || !std::isfinite(sprite->DrawnHeightShare)) return std::nullopt;
    const bool drawn = sprite->DrawnWidthShare > 0 && sprite->DrawnHeightShare > 0;
    return TBareWork{.Pass = TFairPass::BlendedSprite, .Share = drawn ? 1.0 : 0.0,
                     .TexelsPerPixel = sprite->DrawnTexelsPerPixel, .WidthShare = sprite->DrawnWidthShare,
                     .HeightShare = sprite->DrawnHeightShare};
  }
  return std::nullopt;
}

TBareComparison::TBareComparison(int warmup, std::vector<std::string> classNames)
    : warmup_(warmup), classNames_(std::move(classNames)), slots_(classNames_.size()) {}

void TBareComparison::BeginFrame() {
  ++frame_;
  for (TSlot& slot : slots_) slot.CallsThisFrame = 0;
}

void TBareComparison::Add(int slot, double milliseconds, const TDemoPart* part, bool painted) {
  if (slot < 0 || size_t(slot) >= slots_.size()) return;
  TSlot& s = slots_[size_t(slot)];
  const int call = s.CallsThisFrame++;
  if (call == 0) s.BeforeMs = milliseconds;
  if (call != 1 || frame_ < warmup_ || !painted || !part) return;
  const std::optional<TBareWork> work = FairBareWork(*part);
  if (!work) return;
  ++s.Frames;
  s.CostMs += s.BeforeMs + milliseconds;
  s.Shares[size_t(work->Pass)] += work->Share;
  if (work->Pass == TFairPass::BlendedSprite && work->Share > 0) {
    s.SpriteRatio += work->TexelsPerPixel;
    s.SpriteWidth += work->WidthShare;
    s.SpriteHeight += work->HeightShare;
  }
}

std::string TBareComparison::JsonField(T3dDevice& device, int passes) const {
  std::array<double, FairPassCount> shares{};
  double spriteFrames = 0, spriteRatio = 0, spriteWidth = 0, spriteHeight = 0;
  for (const TSlot& s : slots_) {
    for (int k = 0; k < FairPassCount; ++k) shares[size_t(k)] += s.Shares[size_t(k)];
    spriteFrames += s.Shares[size_t(TFairPass::BlendedSprite)];
    spriteRatio += s.SpriteRatio;
    spriteWidth += s.SpriteWidth;
    spriteHeight += s.SpriteHeight;
  }
  if (spriteFrames > 0) spriteRatio /= spriteFrames, spriteWidth /= spriteFrames, spriteHeight /= spriteFrames;
  // Only the passes some part needs are measured; the sprite at the mean texels per pixel
  // and rectangle of the frames that drew one.
  std::array<double, FairPassCount> ms{};
  if (shares[size_t(TFairPass::Floor)] > 0) {
    TFeedbackFloor floor(device);
    ms[size_t(TFairPass::Floor)] = floor.Ready() ? floor.MeanFrameMs(passes) : NAN;
  }
  TBarePasses bare(device);
  if (shares[size_t(TFairPass::FlatOpaque)] > 0)
    ms[size_t(TFairPass::FlatOpaque)] = bare.Ready() ? bare.MeanMs(TBarePass::FlatOpaque, passes) : NAN;
  if (shares[size_t(TFairPass::FlatBlended)] > 0)
    ms[size_t(TFairPass::FlatBlended)] = bare.Ready() ? bare.MeanMs(TBarePass::FlatBlended, passes) : NAN;
  if (spriteFrames > 0)
    ms[size_t(TFairPass::BlendedSprite)] =
        bare.Ready() ? bare.MeanMs(TBarePass::BlendedSprite, passes, {spriteRatio, spriteWidth, spriteHeight}) : NAN;

  std::string json = ",\"fair\":[";
  bool first = true;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const TSlot& s = slots_[i];
    if (s.Frames == 0) continue;
    std::string names;
    double bareMs = 0;
    for (int k = 0; k < FairPassCount; ++k) {
      if (s.Shares[size_t(k)] <= 0) continue;
      names += (names.empty() ? "" : " + ") + std::string(PassName(TFairPass(k)));
      bareMs += s.Shares[size_t(k)] * ms[size_t(k)];
    }
    bareMs /= s.Frames;
    const double cost = s.CostMs / s.Frames;
    json += std::string(first ? "" : ",") + "{\"slot\":" + std::to_string(i) + ",\"class\":\"" + classNames_[i] +
            "\",\"bare\":\"" + names + "\",\"frames\":" + std::to_string(s.Frames) + ",\"ms\":" + Number(cost) +
            ",\"bare_ms\":" + Number(bareMs) + ",\"x_bare\":" + Number(bareMs > 0 ? cost / bareMs : NAN) + "}";
    first = false;
  }
  json += "],\"fair_passes\":{\"floor_ms\":" + Number(ms[0]) + ",\"flat_opaque_ms\":" + Number(ms[1]) +
          ",\"flat_blended_ms\":" + Number(ms[2]) + ",\"blended_sprite_ms\":" + Number(ms[3]) +
          ",\"sprite\":{\"texels_per_pixel\":" + Number(spriteFrames > 0 ? spriteRatio : NAN) +
          ",\"width\":" + Number(spriteFrames > 0 ? spriteWidth : NAN) +
          ",\"height\":" + Number(spriteFrames > 0 ? spriteHeight : NAN) + "}}";
  return json;
}
