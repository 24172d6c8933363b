#include "app/offline/range_replay.h"

#include <string>

#include "demo/demo_description.h"
#include "parts/demo_replay.h"
#include "parts/schedule.h"

namespace {

// The ids a link parameter of `part` names.
std::vector<std::string> LinkedIds(const TParamDef& param, const TDemoPart& part) {
  if (!param.Get) return {};
  const TParamSetting value = param.Get(part);
  if (const auto* one = std::get_if<std::string>(&value)) return one->empty() ? std::vector<std::string>{} : std::vector{*one};
  if (const auto* many = std::get_if<std::vector<std::string>>(&value)) return *many;
  return {};
}

void MarkLinks(const std::vector<TParamDef>& params, const TDemoPart& part, const TDemoParts& parts,
               std::vector<bool>& linked) {
  for (const TParamDef& param : params) {
    if (!param.IsLink()) continue;
    for (const std::string& id : LinkedIds(param, part)) {
      const int target = parts.IndexOf(id);
      if (target >= 0 && size_t(target) < linked.size()) linked[size_t(target)] = true;
    }
  }
}

}  // namespace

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
  for (size_t slot = 0; slot < parts.size(); ++slot)
    if (parts[slot] && parts[slot]->IsActive(t)) plan.Paints[slot] ? parts[slot]->Before() : parts[slot]->AdvanceBefore();
  for (TDemoPart* part : parts)
    if (part && part->IsActive(t)) part->AdvanceDraw();
}
