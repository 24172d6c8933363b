// The registration point of the schedule: one line per part class of the demo, with
// the link hooks of classes that take part in cross-links (see parts/schedule.h).
// A class that is not registered leaves its slots empty.
#include "parts/schedule.h"

void RegisterScheduleClasses(TPartRegistry& registry) {
  (void)registry;
  // Example:  registry.Add<TStrand>("TStrand");
  // With link hooks:
  //   registry.Add(TPartClass{"T8x8Clear", [] { return std::unique_ptr<TDemoPart>(new T8x8Clear); },
  //                           /*SetLink=*/..., /*RenderTexture=*/..., /*SetTexture=*/{}});
}
