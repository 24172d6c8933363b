// The registration point of the schedule: every part class of the demo, and every kind a
// demo file may use, is added here, one line each (a class that is not registered leaves
// its slots empty). A class that
// takes part in a cross-link also gives the hooks that reach its fields, e.g.
//
//   TPartClass warp = PartClass<T8x8Clear>("T8x8Clear");
//   warp.SetLink = [](TDemoPart& self, int field, TDemoPart* other) {
//     static_cast<T8x8Clear&>(self).SetLink(field, other); };
//   warp.RenderTexture = [](TDemoPart& self) { return static_cast<T8x8Clear&>(self).RenderTexture; };
//   registry.Add(warp);
//
// The hooks each link needs are listed with ScheduleLinks in parts/schedule.h: the
// warps' SetLink (slot 0: fields 0–3, slot 16: field 1), the second warp's
// RenderTexture, and the kub's SetTexture (texture number 1, its second).
#include "parts/schedule.h"

#include "parts/chrome_text.h"
#include "parts/credits.h"
#include "parts/fade_overlays.h"
#include "parts/feedback_warp.h"
#include "parts/hula.h"
#include "parts/image_part.h"
#include "parts/kub.h"
#include "parts/logo.h"
#include "parts/model_part.h"
#include "parts/palm.h"
#include "parts/plastic_text.h"
#include "parts/strand.h"
#include "parts/sun.h"
#include "parts/trumpets.h"

void RegisterScheduleClasses(TPartRegistry& registry) {
  // scene effects
  TPartClass warp = PartClass<T8x8Clear>("T8x8Clear");
  warp.SetLink = [](TDemoPart& self, int field, TDemoPart* other) {
    static_cast<T8x8Clear&>(self).SetLink(field, other);
  };
  warp.RenderTexture = [](TDemoPart& self) { return static_cast<T8x8Clear&>(self).RenderTexture; };
  registry.Add(warp);
  registry.Add<TStrand>("TStrand");
  registry.Add<TSun>("TSun");
  registry.Add<TPalm>("TPalm");
  registry.Add<TBB>("TBB");
  registry.Add<TBB2>("TBB2");

  registry.Add<TTrumpets>("TTrumpets");

  TPartClass kub = PartClass<TKub>("TKub");
  kub.SetTexture = [](TDemoPart& self, int index, T3dTexture* texture) {
    static_cast<TKub&>(self).SetTexture(index, texture);
  };
  registry.Add(kub);

  // titles and overlays
  registry.Add<TCredits>("TCredits");
  registry.Add<TLogo>("TLogo");
  registry.Add<THula>("THula");
  registry.Add<TPlastcText>("TPlastcText");
  registry.Add<TPresentsText>("TPresentsText");
  registry.Add<TanText>("TanText");
  registry.Add<TOpenglText>("TOpenglText");

  // kinds for demo files of one's own
  registry.Add<TModelPart>("model");
  registry.Add<TImagePart>("image");
  registry.Add<TFadePart>("fade");
}
