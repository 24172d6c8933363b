/*
 * Prints how much processor time painting the trumpet and the kub takes, and how the trumpet's
 * cost changes with the lighting, texture and matrix state around its model. The timings are
 * printed, not checked. Each sample ends in gl->Finish(), so that work GL has queued is counted
 * there and not in the next one. GL state carries over from one measurement to the next within a
 * test, which makes the order of the calls part of what is measured.
 */
#include <gtest/gtest.h>
#include <chrono>
#include "parts/trumpets.h"
#include "parts/kub.h"
#include "scene/primitive.h"
#include "scene/light.h"
#include "tests/effects/effects_fixture.h"
// Processor time of the whole process, in seconds: the work of other threads is added in, time
// spent waiting is not.
static double CpuNow() { timespec ts; clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts); return ts.tv_sec + ts.tv_nsec * 1e-9; }
// SMALL counts as soon as it is set, even to an empty value, whereas COMPILE below has to be
// non-empty.
struct TmpTiming : EffectsFixture { TmpTiming() { if (getenv("SMALL")) { Width = 160; Height = 120; } } };
TEST_F(TmpTiming, Trumpet) {
  DW_REQUIRE_DATA();
  TTrumpets tr; InitPart(tr, 4000, 7268, 0);
  printf("mesh vertices %d indexes %d faces %d path %d\n", tr.ModelMesh->VertexCount(), tr.ModelMesh->IndexCount(), tr.ModelMesh->FaceCount(), int(tr.ModelMesh->PaintPath()));
  if (getenv("COMPILE") && *getenv("COMPILE")) { gl->Enable(GL_LIGHTING); tr.ModelMesh->Compile(); gl->Disable(GL_LIGHTING); }
  for (int pass = 0; pass < 2; ++pass) {
    auto a = CpuNow();
    for (int k = 0; k < 200; ++k) { SetTime(5000 + k); SetUpMainContext(5000 + k); tr.Draw(); gl->Finish(); }
    auto b = CpuNow();
    // The same 200 frames without the draw, to be subtracted: with b − a = 1 s and c − b = 0.2 s
    // the line reads 5 − 1 = 4 ms per draw, setup 1 ms.
    for (int k = 0; k < 200; ++k) { SetTime(5000 + k); SetUpMainContext(5000 + k); gl->Finish(); }
    auto c = CpuNow();
    printf("trumpet draw %.3f ms (setup %.3f)\n", ((b - a) * 1e3) / 200 - ((c - b) * 1e3) / 200, ((c - b) * 1e3) / 200);
  }
  TKub kub; InitPart(kub, 7268, 10800, 7268);
  auto a = CpuNow();
  for (int k = 0; k < 200; ++k) { SetTime(8000 + k); SetUpMainContext(8000 + k); kub.Draw(); gl->Finish(); }
  auto b = CpuNow();
  printf("kub draw+setup %.3f ms\n", ((b - a) * 1e3) / 200);
}
TEST_F(TmpTiming, States) {
  DW_REQUIRE_DATA();
  TTrumpets tr; InitPart(tr, 4000, 7268, 0);
  SetTime(5000); SetUpMainContext(5000);
  gl->Translatef(0, 0, 0); gl->Rotatef(-100, 1, 0, 0); gl->Scalef(0.2f, 0.2f, 0.2f);
  // One untimed run comes first, so that the cost of the state change just made stays out of the
  // average of the 50 that follow.
  auto run = [&](const char* name) {
    tr.Model->Action(); gl->Finish();
    auto a = CpuNow();
    for (int k = 0; k < 50; ++k) { tr.Model->Action(); gl->Finish(); }
    auto b = CpuNow();
    printf("%-28s %.3f ms\n", name, (b - a) * 1e3 / 50);
  };
  run("plain");
  gl->Enable(GL_LIGHTING); gl->Enable(GL_LIGHT0); tr.Light->Action();
  run("lit");
  gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  run("lit two-sided");
  device->SetTexture(0, tr.ChromeTexture); device->SetTextureEnv(0, 2); device->SetTexGen(0, 0, 1); device->SetTexGen(0, 1, 1); device->ApplyTextures();
  run("lit two-sided sphere");
  gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  run("lit sphere");
  // Only the lighting goes: the chrome texture and its generated coordinates are still set from
  // "lit two-sided sphere".
  gl->Disable(GL_LIGHTING);
  run("sphere");
}
TEST_F(TmpTiming, Pieces) {
  DW_REQUIRE_DATA();
  TTrumpets tr; InitPart(tr, 4000, 7268, 0);
  SetTime(5000); SetUpMainContext(5000);
  auto time = [&](const char* name, auto&& f) {
    f(); gl->Finish();
    auto a = CpuNow();
    for (int k = 0; k < 50; ++k) { f(); gl->Finish(); }
    auto b = CpuNow();
    printf("%-28s %.3f ms\n", name, (b - a) * 1e3 / 50);
  };
  time("draw", [&] { tr.Draw(); });
  time("apply textures x2", [&] { device->SetTexture(0, tr.ChromeTexture); device->SetTexGen(0, 0, 1); device->ApplyTextures(); device->SetTexture(0, nullptr); device->SetTexGen(0, 0, 0); device->ApplyTextures(); });
  time("light", [&] { tr.Light->Action(); });
  time("toggle lighting + draw", [&] { gl->Enable(GL_LIGHTING); tr.Model->Action(); gl->Disable(GL_LIGHTING); });
  // Lighting stays on after this one, so the next entry paints lit too.
  time("lighting on, draw", [&] { gl->Enable(GL_LIGHTING); tr.Model->Action(); });
  time("toggle texgen + draw", [&] { device->SetTexGen(0, 0, 1); device->ApplyTextures(); tr.Model->Action(); device->SetTexGen(0, 0, 0); device->ApplyTextures(); });
}
TEST_F(TmpTiming, Toggles) {
  DW_REQUIRE_DATA();
  TTrumpets tr; InitPart(tr, 4000, 7268, 0);
  SetTime(5000); SetUpMainContext(5000);
  auto time = [&](const char* name, auto&& f) {
    f(); gl->Finish();
    auto a = CpuNow();
    for (int k = 0; k < 50; ++k) { f(); gl->Finish(); }
    auto b = CpuNow();
    printf("%-28s %.3f ms\n", name, (b - a) * 1e3 / 50);
  };
  time("texture toggle + draw", [&] { device->SetTexture(0, tr.ChromeTexture); device->ApplyTextures(); tr.Model->Action(); device->SetTexture(0, nullptr); device->ApplyTextures(); });
  time("lit+texture toggle + draw", [&] { gl->Enable(GL_LIGHTING); device->SetTexture(0, tr.ChromeTexture); device->ApplyTextures(); tr.Model->Action(); device->SetTexture(0, nullptr); device->ApplyTextures(); gl->Disable(GL_LIGHTING); });
  time("all toggles", [&] { gl->Enable(GL_LIGHTING); gl->Enable(GL_LIGHT0); device->SetTexture(0, tr.ChromeTexture); device->SetTexGen(0,0,1); device->SetTexGen(0,1,1); device->ApplyTextures(); tr.Model->Action(); device->SetTexture(0, nullptr); device->SetTexGen(0,0,0); device->SetTexGen(0,1,0); device->ApplyTextures(); gl->Disable(GL_LIGHTING); gl->Disable(GL_LIGHT0); });
  // Comes last because it leaves everything on. After the untimed first call the repeats ask for
  // state that is already set, so the gap to "all toggles" is the price of switching.
  time("all on", [&] { gl->Enable(GL_LIGHTING); gl->Enable(GL_LIGHT0); device->SetTexture(0, tr.ChromeTexture); device->SetTexGen(0,0,1); device->SetTexGen(0,1,1); device->ApplyTextures(); tr.Model->Action(); });
}
TEST_F(TmpTiming, Bisect) {
  DW_REQUIRE_DATA();
  TTrumpets tr; InitPart(tr, 4000, 7268, 0);
  SetTime(5000); SetUpMainContext(5000);
  auto time = [&](const char* name, auto&& f) {
    f(); gl->Finish();
    auto a = CpuNow();
    for (int k = 0; k < 50; ++k) { f(); gl->Finish(); }
    auto b = CpuNow();
    printf("%-28s %.3f ms\n", name, (b - a) * 1e3 / 50);
  };
  // Variant 0 runs the full sequence; 1 leaves out the two-sided call, 2 the scaling, 3 the turn
  // about z, and 4 adds a switch back to one-sided lighting.
  for (int variant = 0; variant < 5; ++variant) {
    time(("variant " + std::to_string(variant)).c_str(), [&] {
      // The sequence runs 51 times per variant; without the push and pop the rotation and the 0.2
      // scale would pile up from run to run.
      gl->PushMatrix();
      gl->Enable(GL_LIGHTING); gl->Enable(GL_LIGHT0);
      if (variant != 1) gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
      // GL transforms a light's position by the modelview matrix in force when it is given, so
      // this has to precede the model's rotation for the light to stay fixed to the view.
      tr.Light->Action();
      device->Translate(0, 0, 0);
      device->Rotate(-100, 1, 0, 0);
      if (variant != 2) gl->Scalef(0.2f, 0.2f, 0.2f);
      if (variant != 3) device->Rotate(20, 0, 0, 1);
      device->SetTexture(0, tr.ChromeTexture); device->SetTextureEnv(0, 2); device->SetTexGen(0,0,1); device->SetTexGen(0,1,1); device->ApplyTextures();
      tr.Model->Action();
      device->SetTexture(0, nullptr); device->SetTexGen(0,0,0); device->SetTexGen(0,1,0); device->ApplyTextures();
      gl->Disable(GL_LIGHTING); gl->Disable(GL_LIGHT0);
      if (variant == 4) gl->LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
      gl->PopMatrix();
    });
  }
}
