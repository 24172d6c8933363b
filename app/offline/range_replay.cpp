/*
 * Works out which parts must paint while the frames before a range are replayed, and replays one
 * such frame. LinkedParts reads the link parameters of the live parts, PlanRangeReplay turns those
 * flags and the parts' end times into a paint flag per slot, and ReplayRangeFrame follows that
 * plan. These three match by slot, so they need the same parts in the same order. ReplayPaintSpans
 * stands apart: it works from the demo's description alone and gives frame numbers.
 */
#include "app/offline/range_replay.h"

#include <algorithm>
#include <string>

#include "demo/demo_description.h"
#include "parts/demo_replay.h"
#include "parts/schedule.h"

namespace {

// The ids a link parameter of `part` names.
std::vector<std::string> LinkedIds(const TParamDef& param, const TDemoPart& part) {
  if (!param.Get) return {};
  const TParamSetting value = param.Get(part);
  // An empty id means no link, so it yields an empty list and not a list of one empty string.
  if (const auto* one = std::get_if<std::string>(&value)) return one->empty() ? std::vector<std::string>{} : std::vector{*one};
  if (const auto* many = std::get_if<std::vector<std::string>>(&value)) return *many;
  return {};
}

void MarkLinks(const std::vector<TParamDef>& params, const TDemoPart& part, const TDemoParts& parts,
               std::vector<bool>& linked) {
  for (const TParamDef& param : params) {
    if (!param.IsLink()) continue;
    for (const std::string& id : LinkedIds(param, part)) {
      // Flags are only set here, never cleared, so LinkedParts can call this repeatedly on one
      // vector.
      const int target = parts.IndexOf(id);
      if (target >= 0 && size_t(target) < linked.size()) linked[size_t(target)] = true;
    }
  }
}

// The first frame of the run whose time (centiseconds) passes `bound`: strictly after it
// when `strict`, at or after it otherwise; `frames` when none does.
int64_t FirstFrameAfter(double bound, bool strict, double startSeconds, TFrameRate rate, int64_t frames) {
  const auto timeAt = [&](int64_t k) { return (startSeconds + rate.SecondsAt(k)) * 100; };
  const auto past = [&](int64_t k) { return strict ? timeAt(k) > bound : timeAt(k) >= bound; };
  const double guess = (bound / 100.0 - startSeconds) * double(rate.Num) / double(rate.Den);
  // The negated less-than also catches a NaN guess, and keeps values too large for int64_t from
  // the cast below.
  if (!(guess < double(frames))) return frames;
  // The guess is truncated and may be off by rounding, so the loops step it to the exact frame.
  // From 0 at 50 frames a second, a bound of 100 gives a guess of 50; frame 50 lies at 100, so the
  // result is 50, or 51 when strict.
  int64_t k = guess <= 0 ? 0 : int64_t(guess);
  while (k > 0 && past(k - 1)) --k;
  while (k < frames && !past(k)) ++k;
  return k;
}

std::vector<std::string> SettingIds(const TParamSetting& value) {
  if (const auto* one = std::get_if<std::string>(&value)) return one->empty() ? std::vector<std::string>{} : std::vector{*one};
  if (const auto* many = std::get_if<std::vector<std::string>>(&value)) return *many;
  return {};
}

}  // namespace

std::vector<TPaintSpan> ReplayPaintSpans(const TDemoDescription& demo, const TPartRegistry& registry,
                                         double startSeconds, TFrameRate rate, int64_t frames) {
  // Links are gathered from all parts first, because a part may be linked by one later in the
  // list.
  std::vector<std::string> linkedIds;
  for (const TPartDescription& part : demo.Parts) {
    const TPartClass* kind = registry.Find(part.Kind);
    if (!kind) continue;
    for (const TPartSetting& setting : part.Settings) {
      const TParamDef* param = FindPartParam(*kind, part, setting.Name);
      if (!param || !param->IsLink()) continue;
      for (std::string& id : SettingIds(setting.Value)) linkedIds.push_back(std::move(id));
    }
  }
  std::vector<TPaintSpan> spans;
  for (const TPartDescription& part : demo.Parts) {
    const TPartClass* kind = registry.Find(part.Kind);
    if (!kind || !kind->RenderTexture) continue;
    // Both ends of the window are exclusive: from 0 at 50 frames a second, a part from 100 to 200
    // centiseconds gets [51, 100), the frames at 102 to 198.
    TPaintSpan span{.First = FirstFrameAfter(part.StartTime, true, startSeconds, rate, frames),
                    .End = FirstFrameAfter(part.EndTime, false, startSeconds, rate, frames),
                    .Linked = std::find(linkedIds.begin(), linkedIds.end(), part.Id) != linkedIds.end()};
    // The span is empty when the window lies outside the run or falls between two frames.
    if (span.First < span.End) spans.push_back(span);
  }
  return spans;
}

std::vector<bool> LinkedParts(const TPartRegistry& registry, const TDemoParts& parts) {
  std::vector<bool> linked(parts.Parts.size(), false);
  for (size_t slot = 0; slot < parts.Parts.size() && slot < parts.Descriptions.size(); ++slot) {
    const TDemoPart* part = parts.Parts[slot];
    if (!part) continue;
    const TPartDescription& description = parts.Descriptions[slot];
    const TPartClass* kind = registry.Find(description.Kind);
    if (kind) MarkLinks(kind->Params, *part, parts, linked);
    if (description.OwnParams) MarkLinks(*description.OwnParams, *part, parts, linked);
  }
  return linked;
}

TRangeReplay PlanRangeReplay(std::span<TDemoPart* const> parts, const std::vector<bool>& linked, int64_t count,
                             const std::function<double(int64_t)>& timeAt, double firstTime) {
  TRangeReplay plan;
  plan.Paints.assign(parts.size(), true);
  // One active part that needs the picture settles it: the plan goes back still painting
  // everything.
  for (int64_t k = 0; k < count; ++k) {
    const double t = timeAt(k);
    for (const TDemoPart* part : parts)
      if (part && part->IsActive(t) && part->ReplaysWithThePicture(t)) return plan;
  }
  for (size_t slot = 0; slot < parts.size(); ++slot) {
    const TDemoPart* part = parts[slot];
    const bool isLinked = slot < linked.size() && linked[slot];
    // Closed for good: the range's times are the first frame's and later ones.
    if (part && !isLinked && part->EndTime <= firstTime) {
      plan.Paints[slot] = false;
      plan.All = false;
    }
  }
  return plan;
}

void ReplayRangeFrame(T3dDevice& device, T3dContext* mainContext, std::span<TDemoPart* const> parts,
                      const TRangeReplay& plan, double t, const TBackground& background) {
  if (plan.All) {
    ReplayDemoFrame(device, mainContext, parts, t, /*paint=*/true, background);
    return;
  }
  // All Before and AdvanceBefore calls come ahead of the first AdvanceDraw. Paints is indexed
  // unchecked, so the plan must cover every slot.
  for (size_t slot = 0; slot < parts.size(); ++slot)
    if (parts[slot] && parts[slot]->IsActive(t)) plan.Paints[slot] ? parts[slot]->Before() : parts[slot]->AdvanceBefore();
  for (TDemoPart* part : parts)
    if (part && part->IsActive(t)) part->AdvanceDraw();
}
