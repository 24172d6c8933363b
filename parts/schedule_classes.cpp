// The registration point of the schedule: every part class of the demo is added here,
// one line each (a class that is not registered leaves its slots empty). A class that
// takes part in a cross-link also gives the hooks that reach its fields, e.g.
//
//   TPartClass warp = PartClass<T8x8Clear>("T8x8Clear");
//   warp.SetLink = [](TDemoPart& self, int field, TDemoPart* other) {
//     static_cast<T8x8Clear&>(self).Links[field] = other; };
//   warp.RenderTexture = [](TDemoPart& self) { return static_cast<T8x8Clear&>(self).RenderTexture; };
//   registry.Add(warp);
//
// The hooks each link needs are listed with ScheduleLinks in parts/schedule.h: the
// warps' SetLink (slot 0: fields 0–3, slot 16: field 1), the second warp's
// RenderTexture, and the kub's SetTexture (texture number 1, its second).
#include "parts/schedule.h"

void RegisterScheduleClasses(TPartRegistry& registry) {
  (void)registry;
}
