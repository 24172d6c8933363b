#include "parts/schedule.h"

#include <algorithm>

void TPartRegistry::Add(TPartClass partClass) {
  auto same = std::find_if(ClassList.begin(), ClassList.end(),
                           [&](const TPartClass& c) { return c.Name == partClass.Name; });
  if (same != ClassList.end())
    *same = std::move(partClass);
  else
    ClassList.push_back(std::move(partClass));
}

const TPartClass* TPartRegistry::Find(std::string_view name) const {
  for (const TPartClass& c : ClassList)
    if (c.Name == name) return &c;
  return nullptr;
}

std::array<TDemoPart*, PartSlotCount> TPartSlots::Pointers() const {
  std::array<TDemoPart*, PartSlotCount> pointers{};
  for (int slot = 0; slot < PartSlotCount; ++slot) pointers[slot] = Parts[slot].get();
  return pointers;
}

namespace {

void ApplyScheduleTimes(TDemoPart& part, const TScheduleEntry& entry) {
  part.StartTime = entry.StartTime;
  part.EndTime = entry.EndTime;
  part.TimeOrigin = entry.TimeOrigin;
  if (entry.EnableAgain) part.Enabled = true;
}

bool SlotInRange(int slot) { return slot >= 0 && slot < PartSlotCount; }

}  // namespace

TPartSlots CreateScheduledParts(const TPartRegistry& registry, const TDemoSetup& setup) {
  TPartSlots slots;
  for (const TScheduleEntry& entry : Schedule) {
    const TPartClass* partClass = registry.Find(entry.ClassName);
    if (!partClass || !partClass->Create) continue;
    std::unique_ptr<TDemoPart> part = partClass->Create();
    if (!part) continue;
    // The slot holds the part before Init, so a part whose Init throws is still
    // released with the others.
    TDemoPart& created = *part;
    slots.Parts[entry.Slot] = std::move(part);
    slots.ClassNames[entry.Slot] = entry.ClassName;
    created.Init(setup);
    ApplyScheduleTimes(created, entry);
  }
  return slots;
}

int LinkScheduledParts(const TPartRegistry& registry, TPartSlots& slots) {
  int made = 0;
  for (const TScheduleLink& link : ScheduleLinks) {
    if (!SlotInRange(link.Holder) || !SlotInRange(link.Target)) continue;
    TDemoPart* holder = slots.Parts[link.Holder].get();
    TDemoPart* target = slots.Parts[link.Target].get();
    if (!holder || !target) continue;
    const TPartClass* holderClass = registry.Find(slots.ClassNames[link.Holder]);
    const TPartClass* targetClass = registry.Find(slots.ClassNames[link.Target]);
    if (!holderClass || !targetClass) continue;
    switch (link.Kind) {
      case lkPart:
        if (!holderClass->SetLink) continue;
        holderClass->SetLink(*holder, link.Field, target);
        break;
      case lkRenderTexture:
        if (!holderClass->SetTexture || !targetClass->RenderTexture) continue;
        holderClass->SetTexture(*holder, link.Field, targetClass->RenderTexture(*target));
        break;
    }
    ++made;
  }
  return made;
}
