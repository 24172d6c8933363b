#include <gtest/gtest.h>
#include <chrono>
#include "parts/trumpets.h"
#include "parts/kub.h"
#include "scene/primitive.h"
#include "tests/effects/effects_fixture.h"
struct TmpTiming : EffectsFixture { TmpTiming() { if (getenv("SMALL")) { Width = 160; Height = 120; } } };
TEST_F(TmpTiming, Trumpet) {
  DW_REQUIRE_DATA();
  TTrumpets tr; InitPart(tr, 4000, 7268, 0);
  printf("mesh vertices %d indexes %d faces %d path %d\n", tr.ModelMesh->VertexCount(), tr.ModelMesh->IndexCount(), tr.ModelMesh->FaceCount(), int(tr.ModelMesh->PaintPath()));
  if (getenv("COMPILE") && *getenv("COMPILE")) { gl->Enable(GL_LIGHTING); tr.ModelMesh->Compile(); gl->Disable(GL_LIGHTING); }
  for (int pass = 0; pass < 2; ++pass) {
    auto a = std::chrono::steady_clock::now();
    for (int k = 0; k < 200; ++k) { SetTime(5000 + k); SetUpMainContext(5000 + k); tr.Draw(); gl->Finish(); }
    auto b = std::chrono::steady_clock::now();
    for (int k = 0; k < 200; ++k) { SetTime(5000 + k); SetUpMainContext(5000 + k); gl->Finish(); }
    auto c = std::chrono::steady_clock::now();
    printf("trumpet draw %.3f ms (setup %.3f)\n", std::chrono::duration<double, std::milli>(b - a).count() / 200 - std::chrono::duration<double, std::milli>(c - b).count() / 200, std::chrono::duration<double, std::milli>(c - b).count() / 200);
  }
  TKub kub; InitPart(kub, 7268, 10800, 7268);
  auto a = std::chrono::steady_clock::now();
  for (int k = 0; k < 200; ++k) { SetTime(8000 + k); SetUpMainContext(8000 + k); kub.Draw(); gl->Finish(); }
  auto b = std::chrono::steady_clock::now();
  printf("kub draw+setup %.3f ms\n", std::chrono::duration<double, std::milli>(b - a).count() / 200);
}
