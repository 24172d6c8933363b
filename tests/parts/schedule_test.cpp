// The timeline: slot layout, creation order, times, activity windows and cross-links,
// checked on parts of the test's own that record what the schedule does to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/demo_description.h"
#include "parts/schedule.h"

namespace {

struct TEvents {
  std::vector<std::string> Log;
};

// A part that logs its Init and what the time fields held at that moment.
class TRecordingPart : public TDemoPart {
 public:
  TRecordingPart(TEvents& events, std::string name) : Events(events), Name(std::move(name)) {}
  void Init(const TDemoSetup& setup) override {
    TDemoPart::Init(setup);
    Events.Log.push_back("Init " + Name);
    TimesAtInit = {StartTime, EndTime, TimeOrigin};
  }
  TEvents& Events;
  std::string Name;
  std::vector<double> TimesAtInit;
};

// The palm's stand-in: its Init leaves Enabled cleared, so only the schedule's extra
// enabling can set it again.
class TDisabledAfterInit : public TRecordingPart {
 public:
  using TRecordingPart::TRecordingPart;
  void Init(const TDemoSetup& setup) override {
    TRecordingPart::Init(setup);
    Enabled = false;
  }
};

// Stand-ins with the link parameters of the feedback warp and of the kub.
class TLinkHolder : public TRecordingPart {
 public:
  using TRecordingPart::TRecordingPart;
  std::string PrimaryId;
  std::vector<std::string> OverlayIds;
  TDemoPart* Primary = nullptr;
  std::array<TDemoPart*, 3> Overlays{};
  T3dTexture* Target = nullptr;
  static void DescribeParams(TParamTable<TLinkHolder>& p) {
    p.Part("primary", &TLinkHolder::PrimaryId, &TLinkHolder::Primary, "drawn first");
    p.Parts("overlays", &TLinkHolder::OverlayIds, &TLinkHolder::Overlays, "drawn after it");
  }
  std::vector<TDemoPart*> Links() const { return {Primary, Overlays[0], Overlays[1], Overlays[2]}; }
};

class TTextured : public TRecordingPart {
 public:
  using TRecordingPart::TRecordingPart;
  T3dTexture* Textures[2] = {};
  std::string FacesFrom;
  static void DescribeParams(TParamTable<TTextured>& p) {
    p.Picture("faces_from", &TTextured::FacesFrom, [](TTextured& t, T3dTexture* texture) { t.Textures[1] = texture; },
              "the second texture");
  }
};

// A class entry for a stand-in made with `make`, with its parameters.
template <class T>
TPartClass StandIn(const std::string& name, std::function<std::unique_ptr<TDemoPart>()> make) {
  TPartClass c;
  c.Name = name;
  c.Create = std::move(make);
  TParamTable<T> table(c.Params);
  T::DescribeParams(table);
  return c;
}

// Texture handles are only compared, never used.
T3dTexture* FakeTexture(uintptr_t n) { return reinterpret_cast<T3dTexture*>(n * 16); }

void RegisterRecording(TPartRegistry& registry, TEvents& events, const std::string& name) {
  TPartClass c;
  c.Name = name;
  c.Create = [&events, name] { return std::make_unique<TRecordingPart>(events, name); };
  registry.Add(c);
}

void RegisterWholeTimeline(TPartRegistry& registry, TEvents& events) {
  for (const TScheduleEntry& e : Schedule) RegisterRecording(registry, events, e.ClassName);
  TPartClass palm;
  palm.Name = "TPalm";
  palm.Create = [&events] { return std::make_unique<TDisabledAfterInit>(events, "TPalm"); };
  registry.Add(palm);
  static uintptr_t next = 1;
  TPartClass warp = StandIn<TLinkHolder>("T8x8Clear", [&events] {
    auto part = std::make_unique<TLinkHolder>(events, "T8x8Clear");
    part->Target = FakeTexture(next++);
    return part;
  });
  warp.RenderTexture = [](TDemoPart& self) { return static_cast<TLinkHolder&>(self).Target; };
  registry.Add(warp);
  registry.Add(StandIn<TTextured>("TKub", [&events] {
    auto part = std::make_unique<TTextured>(events, "TKub");
    part->Textures[0] = FakeTexture(100);
    part->Textures[1] = FakeTexture(101);
    return part;
  }));
}

std::vector<int> ActiveSlots(const TDemoParts& slots, double t) {
  std::vector<int> active;
  for (size_t i = 0; i < slots.Parts.size(); ++i)
    if (slots.Parts[i] && slots.Parts[i]->IsActive(t)) active.push_back(int(i));
  return active;
}

TDemoParts BuildTimeline(TPartRegistry& registry, TEvents& events) {
  RegisterWholeTimeline(registry, events);
  return CreateDemoParts(registry, BuiltInDemo(), TDemoSetup{});
}

}  // namespace

TEST(Schedule, SlotsAscendUniquelyAndLeaveSevenEightAndEighteenToTwentyEmpty) {
  std::set<int> used;
  int previous = -1;
  for (const TScheduleEntry& e : Schedule) {
    EXPECT_GT(e.Slot, previous) << e.ClassName;
    previous = e.Slot;
    used.insert(e.Slot);
  }
  std::set<int> empty;
  for (int i = 0; i < PartSlotCount; ++i)
    if (!used.count(i)) empty.insert(i);
  EXPECT_EQ(empty, (std::set<int>{7, 8, 18, 19, 20}));
}

TEST(Schedule, CreatesInTableOrderInitialisesBeforeTimesAndEnablesThePalmAgain) {
  TEvents events;
  TPartRegistry registry;
  const TDemoParts slots = BuildTimeline(registry, events);

  std::vector<std::string> expected;
  for (const TScheduleEntry& e : Schedule) expected.push_back(std::string("Init ") + e.ClassName);
  EXPECT_EQ(events.Log, expected);

  for (const TScheduleEntry& e : Schedule) {
    SCOPED_TRACE(e.ClassName);
    auto& part = static_cast<TRecordingPart&>(*slots.Parts[e.Slot]);
    EXPECT_EQ(part.TimesAtInit, (std::vector<double>{0, 0, 0})) << "times must be written after Init";
    EXPECT_EQ(part.StartTime, e.StartTime);
    EXPECT_EQ(part.EndTime, e.EndTime);
    EXPECT_EQ(part.TimeOrigin, e.TimeOrigin);
    EXPECT_TRUE(part.Enabled);
    EXPECT_EQ(slots.Kinds()[size_t(e.Slot)], e.ClassName);
  }
}

TEST(Schedule, ActivityAcrossTheTimeline) {
  TEvents events;
  TPartRegistry registry;
  const TDemoParts slots = BuildTimeline(registry, events);
  EXPECT_EQ(slots.Parts.size(), size_t(PartSlotCount));
  struct Case {
    double t;
    std::vector<int> active;
  };
  const Case cases[] = {
      {0, {}},                                     // windows that start at 0 exclude 0 itself
      {0.01, {0, 10}},                             // the first frame above 0
      {250, {0, 10}},                              // plastic text starts strictly after 250
      {250.5, {0, 10, 11}},
      {1000, {0, 10, 12}},                         // strand, sun, logo, hula wait until after 1000
      {1000.5, {0, 1, 3, 5, 6, 10, 12}},
      {1400, {0, 1, 3, 5, 6, 13}},                // presents ends; palm and OpenGL text wait
      {1400.5, {0, 1, 3, 5, 6, 9, 13, 14}},
      {4000.5, {0, 1, 2, 3, 5, 6, 9}},
      {5000, {0, 1, 2, 3, 4, 6, 9}},
      {7238.5, {0, 1, 2, 3, 6, 9, 15}},            // the last fade draws after every slot 0..14
      {7268, {6}},                                 // the boundary: the first half is over, the second not begun
      {7268.5, {6, 16, 17}},
      {7500, {16, 17}},
      {10800, {16}},
      {11500.5, {16}},
  };
  for (const Case& c : cases) EXPECT_EQ(ActiveSlots(slots, c.t), c.active) << "t = " << c.t;
}

TEST(Schedule, LinksTheWarpsToTheirPartsAndTheKubToTheSecondWarpsPicture) {
  TEvents events;
  TPartRegistry registry;
  RegisterWholeTimeline(registry, events);
  const TDemoParts slots = CreateDemoParts(registry, BuiltInDemo(), TDemoSetup{});

  auto& first = static_cast<TLinkHolder&>(*slots.Parts[0]);
  auto& second = static_cast<TLinkHolder&>(*slots.Parts[16]);
  auto& kub = static_cast<TTextured&>(*slots.Parts[17]);
  EXPECT_EQ(first.Links(), (std::vector<TDemoPart*>{slots.Parts[1], slots.Parts[3], slots.Parts[9], slots.Parts[4]}));
  EXPECT_EQ(second.Links(), (std::vector<TDemoPart*>{nullptr, slots.Parts[17], nullptr, nullptr}));
  EXPECT_EQ(kub.Textures[0], FakeTexture(100)) << "the kub's first texture is its own";
  EXPECT_EQ(kub.Textures[1], second.Target) << "the second texture is the second warp's picture";
  EXPECT_NE(second.Target, first.Target);
}

TEST(Schedule, MissingClassesLeaveSlotsEmptyAndTheirLinksUnmade) {
  TEvents events;
  TPartRegistry registry;
  RegisterWholeTimeline(registry, events);
  TPartRegistry partial;
  for (const TPartClass& c : registry.Classes())
    if (c.Name != "TSun" && c.Name != "TKub") partial.Add(c);

  const TDemoParts slots = CreateDemoParts(partial, BuiltInDemo(), TDemoSetup{});
  EXPECT_EQ(slots.Parts[3], nullptr);
  EXPECT_EQ(slots.Parts[17], nullptr);
  EXPECT_EQ(slots.Kinds()[3], "");
  // The links to the sun and to the kub cannot be made: the others are, in order.
  auto& first = static_cast<TLinkHolder&>(*slots.Parts[0]);
  EXPECT_EQ(first.Links(), (std::vector<TDemoPart*>{slots.Parts[1], slots.Parts[9], slots.Parts[4], nullptr}));
  EXPECT_EQ(static_cast<TLinkHolder&>(*slots.Parts[16]).Links(), (std::vector<TDemoPart*>(4, nullptr)));
  EXPECT_EQ(ActiveSlots(slots, 7268.5), (std::vector<int>{6, 16}));

  const TDemoParts none = CreateDemoParts(TPartRegistry{}, BuiltInDemo(), TDemoSetup{});
  EXPECT_TRUE(std::all_of(none.Parts.begin(), none.Parts.end(), [](auto* p) { return p == nullptr; }));
  EXPECT_TRUE(none.Owned.empty());
}

TEST(Schedule, AnInitErrorPropagatesAndReleasesThePartsMadeSoFar) {
  static int alive = 0;
  struct TCounted : TDemoPart {
    TCounted() { ++alive; }
    ~TCounted() override { --alive; }
  };
  struct TFailing : TCounted {
    void Init(const TDemoSetup&) override { throw std::runtime_error("boj.y3d: cannot open the file"); }
  };
  TPartRegistry registry;
  registry.Add<TCounted>("T8x8Clear");
  registry.Add<TCounted>("TStrand");
  registry.Add<TFailing>("TSun");
  registry.Add<TCounted>("TKub");
  try {
    CreateDemoParts(registry, BuiltInDemo(), TDemoSetup{});
    FAIL() << "the error must reach the caller";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "boj.y3d: cannot open the file");
  }
  EXPECT_EQ(alive, 0);
}

TEST(PartRegistry, AddingANameAgainReplacesTheClass) {
  TPartRegistry registry;
  registry.Add<TDemoPart>("TSun");
  registry.Add(TPartClass{"TSun", [] { return std::unique_ptr<TDemoPart>(); }, {}, {}, {}});  // NOLINT
  ASSERT_EQ(registry.Classes().size(), 1u);
  EXPECT_EQ(registry.Find("TSun")->Create(), nullptr);
  EXPECT_EQ(registry.Find("TStrand"), nullptr);
}
