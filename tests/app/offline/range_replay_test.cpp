// Which parts a range's replay paints: only those the range can still see.
#include "app/offline/range_replay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A part with a window, which keeps what other parts drew in the frames at `keepsFrom` on.
class TWindowPart : public TDemoPart {
 public:
  TWindowPart(double start, double end, double keepsFrom = 1e9) : keepsFrom_(keepsFrom) {
    Enabled = true;
    StartTime = start;
    EndTime = end;
  }
  bool ReplaysWithThePicture(double t) const override { return t >= keepsFrom_; }

 private:
  double keepsFrom_;
};

// Frames every 10 centiseconds from 0.
double TimeAt(int64_t k) { return 10.0 * double(k); }

}  // namespace

TEST(RangeReplay, OnlyAPartClosedBeforeTheRangeAndLinkedByNoneIsLeftUnpainted) {
  struct TCase {
    const char* what;
    double start, end;
    bool linked;
    bool paints;
  };
  // The range's first frame is at 500 (frame 50).
  const TCase cases[] = {
      {"closed long before", 0, 200, false, false},
      {"closed at the first frame's time (inactive there)", 100, 500, false, false},
      {"closed just after the first frame", 100, 500.5, false, true},
      {"closed, but its picture is shown by another part", 0, 200, true, true},
      {"not begun yet", 600, 900, false, true},
  };
  for (const TCase& c : cases) {
    TWindowPart part(c.start, c.end);
    TDemoPart* parts[] = {&part};
    const TRangeReplay plan = PlanRangeReplay(parts, {c.linked}, 50, TimeAt, TimeAt(50));
    EXPECT_EQ(plan.Paints[0], c.paints) << c.what;
    EXPECT_EQ(plan.All, c.paints) << c.what;
  }
}

// A frame drawn whole reads every active part's picture: then the replay is the run's.
TEST(RangeReplay, AReplayThatDrawsAFrameWholePaintsEveryPart) {
  TWindowPart closed(0, 200), keeper(0, 1000, /*keepsFrom=*/300), unseenKeeper(0, 1000, /*keepsFrom=*/600);
  {
    TDemoPart* parts[] = {&closed, &keeper, nullptr};
    const TRangeReplay plan = PlanRangeReplay(parts, {false, false, false}, 50, TimeAt, TimeAt(50));
    EXPECT_TRUE(plan.All);
    EXPECT_EQ(plan.Paints, (std::vector<bool>{true, true, true}));
  }
  {
    // Its frames drawn whole come after the replay: the replay itself draws none.
    TDemoPart* parts[] = {&closed, &unseenKeeper};
    const TRangeReplay plan = PlanRangeReplay(parts, {false, false}, 50, TimeAt, TimeAt(50));
    EXPECT_FALSE(plan.All);
    EXPECT_EQ(plan.Paints, (std::vector<bool>{false, true}));
  }
}
