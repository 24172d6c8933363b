// Pixel-format descriptions, the stable merge sort and the window ranking.
#include "device/pixel_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/window_system.h"
#include "tests/support/gl_test_context.h"

namespace {

// Builds short lists of pixel formats and checks how descriptor flags become fields, how a key
// number picks a comparison, and which order the sort produces. Fill numbers the entries in the
// order given, SortByKeys rearranges them, and Order reads the numbers back, so an expected vector
// names original positions. The last test runs the same ranking on the formats that a headless
// window reports.
struct Format {
  bool accelerated, doubleBuffer;
  int colorBits, stencilBits, alphaBits;
  bool stereo;
};

// A list of formats numbered 1, 2, … in the given order.
void Fill(T3dPixelformats& list, const std::vector<Format>& formats) {
  int index = 0;
  for (const Format& f : formats) {
    auto p = std::make_unique<T3dPixelformat>();
    p->Accelerated = f.accelerated;
    p->DoubleBuffer = f.doubleBuffer;
    p->ColorBits = f.colorBits;
    p->StencilBits = f.stencilBits;
    p->AlphaBits = f.alphaBits;
    p->Stereo = f.stereo;
    // The increment comes first, so numbering starts at 1 and entry n of the vector is formats[n -
    // 1].
    p->Index = ++index;
    // Ownership passes to the list here, so every field has to be set before this line.
    list.Add(std::move(p));
  }
}

std::vector<int> Order(const T3dPixelformats& list) {
  std::vector<int> order;
  for (int i = 0; i < list.Count(); ++i) order.push_back(list.Get(i)->Index);
  return order;
}

// The result holds original numbers, best format first: {2, 1} means that the second format given
// won.
std::vector<int> Ranked(const std::vector<Format>& formats) {
  T3dPixelformats list;
  Fill(list, formats);
  list.SortByKeys(T3dPixelformats::kWindowRanking);
  return Order(list);
}

TEST(Pixelformat, DescriptorFlagsAndBitsFillTheFields) {
  // Either generic flag alone is enough to make Accelerated false; with neither set it is true,
  // even for flags of 0.
  const struct {
    uint32_t flags;
    bool stereo, window, bitmap, doubleBuffer, accelerated;
  } cases[] = {
      {0, false, false, false, false, true},
      {kWsStereo | kWsDoubleBuffer, true, false, false, true, true},
      {kWsDrawToWindow | kWsDrawToBitmap, false, true, true, false, true},
      {kWsGenericFormat, false, false, false, false, false},
      {kWsGenericAccelerated, false, false, false, false, false},
      {kWsGenericFormat | kWsGenericAccelerated | kWsDrawToWindow, false, true, false, false, false},
  };
  for (const auto& c : cases) {
    WsPixelFormatDescriptor d;
    d.Flags = c.flags;
    // Three different depths, so that two swapped fields would fail the checks below.
    d.ColorBits = 32;
    d.AlphaBits = 8;
    d.StencilBits = 4;
    T3dOpenglPixelformat f;
    f.SetFromDescriptor(d);
    const std::string which = "flags " + std::to_string(c.flags);
    EXPECT_EQ(f.Stereo, c.stereo) << which;
    EXPECT_EQ(f.DrawToWindow, c.window) << which;
    EXPECT_EQ(f.DrawToBitmap, c.bitmap) << which;
    EXPECT_EQ(f.DoubleBuffer, c.doubleBuffer) << which;
    EXPECT_EQ(f.Accelerated, c.accelerated) << which;
    EXPECT_EQ(f.ColorBits, 32);
    EXPECT_EQ(f.AlphaBits, 8);
    EXPECT_EQ(f.StencilBits, 4);
  }
}

TEST(Pixelformat, KeyComparisons) {
  T3dPixelformat yes, no, more, fewer;
  // The object named no keeps its default values, and the checks below hold only if those flags
  // default to false.
  yes.DoubleBuffer = yes.Stereo = yes.Accelerated = true;
  more.ColorBits = more.StencilBits = more.AlphaBits = 32;
  fewer.ColorBits = fewer.StencilBits = fewer.AlphaBits = 16;
  // These keys compare flags: -1 puts the first argument earlier, so a set flag sorts before a
  // clear one.
  for (int key : {2, 3, 4}) {
    auto compare = T3dPixelformats::CompareOfKey(key);
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare(&yes, &no), -1) << key;
    EXPECT_EQ(compare(&no, &yes), 1) << key;
    EXPECT_EQ(compare(&yes, &yes), 0) << key;  // -1 + 1
    EXPECT_EQ(compare(&no, &no), 0) << key;
  }
  // These keys compare bit depths, larger first: 32 against 16 gives -1.
  for (int key : {0, 5, 6}) {
    auto compare = T3dPixelformats::CompareOfKey(key);
    ASSERT_NE(compare, nullptr);
    EXPECT_EQ(compare(&more, &fewer), -1) << key;
    EXPECT_EQ(compare(&fewer, &more), 1) << key;
    EXPECT_EQ(compare(&more, &more), 0) << key;
  }
  // A number without a comparison yields null, also when it lies between valid keys, as 1 does.
  for (int key : {1, 7, -1, 255}) EXPECT_EQ(T3dPixelformats::CompareOfKey(key), nullptr) << key;
}

TEST(PixelformatRanking, Cases) {
  const Format accelDouble32{true, true, 32, 0, 0, false};
  // In the last case, formats 1 to 6 each miss the best one in a single field. The less important
  // that field, the nearer the format stays to the top: mono (6) comes right after the two best,
  // generic (1) comes last. Formats 7 and 8 tie and keep their order.
  const struct {
    const char* what;
    std::vector<Format> formats;
    std::vector<int> expected;
  } cases[] = {
      {"equal formats keep their numbering", {accelDouble32, accelDouble32, accelDouble32}, {1, 2, 3}},
      {"an accelerated single-buffered format beats a generic double-buffered one",
       {{false, true, 32, 8, 8, true}, {true, false, 16, 0, 0, false}},
       {2, 1}},
      {"32-bit colour beats 16-bit even when the 16-bit one has stencil",
       {{true, true, 16, 8, 8, false}, {true, true, 32, 0, 0, false}},
       {2, 1}},
      {"a one-entry list is unchanged", {accelDouble32}, {1}},
      {"the full ranking, most important key first",
       {
           {false, false, 32, 8, 8, true},   // 1: generic
           {true, false, 32, 8, 8, true},    // 2: single-buffered
           {true, true, 16, 8, 8, true},     // 3: 16-bit colour
           {true, true, 32, 0, 8, true},     // 4: no stencil
           {true, true, 32, 8, 0, true},     // 5: no alpha
           {true, true, 32, 8, 8, false},    // 6: mono
           {true, true, 32, 8, 8, true},     // 7: the best
           {true, true, 32, 8, 8, true},     // 8: as good, numbered later
       },
       {7, 8, 6, 5, 4, 3, 2, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(Ranked(c.formats), c.expected) << c.what;
}

// The merge sort must be stable for every list length, not only the small ones:
// compare it with the standard stable sort on the same composite order.
TEST(PixelformatRanking, MatchesAStableSortOnTheCompositeKeyForManyLengths) {
  // The fixed seed gives the same formats on every run, so a failure can be repeated.
  std::mt19937 random(1234);
  // Lengths on both sides of 32, and odd ones, make a merge sort join runs of unequal size.
  for (int length : {1, 2, 3, 5, 8, 13, 31, 32, 33, 100}) {
    std::vector<Format> formats;
    for (int i = 0; i < length; ++i) {
      // Colour is 16, 24 or 32 bits, stencil and alpha 0 or 8. That makes 96 possible formats, so
      // a list of 100 must contain equal ones, which is where stability shows.
      formats.push_back({bool(random() & 1), bool(random() & 1), int(random() % 3) * 8 + 16,
                         int(random() % 2) * 8, int(random() % 2) * 8, bool(random() & 1)});
    }
    std::vector<int> expected(length);
    for (int i = 0; i < length; ++i) expected[i] = i + 1;
    auto key = [&](int index) {
      const Format& f = formats[index - 1];
      // Tuples compare from left to right, smallest first. Negating each field turns that into
      // best first: an accelerated format gives false, which precedes true, and -32 precedes -16.
      return std::make_tuple(!f.accelerated, !f.doubleBuffer, -f.colorBits, -f.stencilBits, -f.alphaBits, !f.stereo);
    };
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return key(a) < key(b); });
    EXPECT_EQ(Ranked(formats), expected) << length << " formats";
  }
}

TEST(PixelformatRanking, UnknownKeysSortNothingAndOneKeyIsStable) {
  T3dPixelformats list;
  Fill(list, {{false, false, 16, 0, 0, false}, {true, true, 32, 8, 8, true}, {false, true, 32, 0, 0, false}});
  // Keys without a comparison are passed over, so the list keeps its order.
  list.SortByKeys({1, 7, 99});
  EXPECT_EQ(Order(list), (std::vector<int>{1, 2, 3}));
  // Formats 2 and 3 are double-buffered and tie, so they stay in that order, and format 1 drops to
  // the end.
  list.SortByKeys({2});
  EXPECT_EQ(Order(list), (std::vector<int>{2, 3, 1}));
}

TEST(OpenglPixelformats, EnumeratesTheHeadlessWindowsFormatsNumberedFromOne) {
  HeadlessGl gl(16, 16);
  DW_REQUIRE_GL(gl);
  std::string error;
  auto window = WsWindow::Create({.Backend = WsBackend::Headless, .Width = 32, .Height = 32}, error);
  ASSERT_TRUE(window) << error;
  T3dOpenglPixelformats formats;
  formats.Enumerate(window->GetDC());
  ASSERT_GT(formats.Count(), 0);
  // With index 0 and no descriptor the call is used for its return value, the number of formats.
  EXPECT_EQ(formats.Count(), WsDescribePixelFormat(window->GetDC(), 0, nullptr));
  // This has to run before the sort, which moves the entries away from their numbered places.
  for (int i = 0; i < formats.Count(); ++i) EXPECT_EQ(formats.Get(i)->Index, i + 1);
  formats.SortByKeys(T3dPixelformats::kWindowRanking);
  // The best format of a software renderer: 8-bit RGBA with stencil.
  EXPECT_EQ(formats.Get(0)->ColorBits, 32);
  EXPECT_EQ(formats.Get(0)->AlphaBits, 8);
  EXPECT_EQ(formats.Get(0)->StencilBits, 8);
}

}  // namespace
