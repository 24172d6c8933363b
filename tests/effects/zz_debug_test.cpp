/*
 * Renders the palm at time 4000 and writes a 640×480 PNG, dropping each pixel's fourth byte and
 * reversing the rows, since GL returns the bottom one first.
 */
#include <gtest/gtest.h>
#include "parts/palm.h"
#include "platform/image_encode.h"
#include "tests/effects/effects_fixture.h"
namespace {
struct Dbg : EffectsFixture {};
TEST_F(Dbg, Dump) {
  ASSERT_TRUE(EnterData());
  TPalm palm; InitPart(palm, 1400, 7268, 2276);
  RunFrame(4000, {&palm});
  auto s = ReadRect(0,0,640,480); std::vector<uint8_t> o;
  for (int y=479;y>=0;--y) for (int x=0;x<640;++x) { size_t i=(size_t(y)*640+x)*4; o.push_back(s[i]);o.push_back(s[i+1]);o.push_back(s[i+2]);}
  std::string e; ImageWritePng("/tmp/eff_screen.png", 640, 480, 3, o.data(), e);
}
}
