// The registration point of the schedule: every part class of the demo, and every kind a
// demo file may use, is added here, one line each (a class that is not registered leaves
// its slots empty). Links between parts are parameters of the classes that hold them; a
// class whose picture others can show also gives its RenderTexture hook:
//
//   TPartClass warp = PartClass<T8x8Clear>("T8x8Clear");
//   warp.RenderTexture = [](TDemoPart& self) { return static_cast<T8x8Clear&>(self).RenderTexture; };
//   registry.Add(warp);
#include "parts/schedule.h"

#include "parts/camera_part.h"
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
#include "parts/shader_part.h"
#include "parts/strand.h"
#include "parts/sun.h"
#include "parts/text_part.h"
#include "parts/trumpets.h"

void RegisterScheduleClasses(TPartRegistry& registry) {
  // scene effects
  TPartClass warp = PartClass<T8x8Clear>("T8x8Clear");
  warp.RenderTexture = [](TDemoPart& self) { return static_cast<T8x8Clear&>(self).RenderTexture; };
  registry.Add(warp);
  registry.Add<TStrand>("TStrand");
  registry.Add<TSun>("TSun");
  registry.Add<TPalm>("TPalm");
  registry.Add<TBB>("TBB");
  registry.Add<TBB2>("TBB2");

  registry.Add<TTrumpets>("TTrumpets");

  registry.Add<TKub>("TKub");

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
  registry.Add<TTextPart>("text");
  registry.Add<TCameraPart>("camera");
  TPartClass shader = PartClass<TShaderPart>("shader");
  shader.OwnParamsFile = "file";  // its uniforms are parameters too
  shader.OwnParams = &ShaderFileParams;
  registry.Add(shader);
}
