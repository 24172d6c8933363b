// Frame-time statistics for --bench: every measured frame is kept (no sampling), the
// warm-up frames at the start are left out, and the summary is one JSON line:
//   {"frames":900,"warmup":10,"mean_ms":4.21,"p50_ms":4.1,"p95_ms":5.3,"p99_ms":6.0,
//    "max_ms":7.9,"fps":237.5,"over_budget":0,"slowest":[{"at_s":72.700,"ms":7.900},…]}
// Percentiles use the nearest-rank rule on the sorted times, so each is a frame time
// that actually occurred. fps is frames divided by the summed frame times.
// over_budget counts frames slower than one refresh at 60 Hz; slowest lists the
// SlowestListed slowest frames, slowest first, with the demo time each one showed, so a
// slow frame can be found again with --start.
#pragma once

#include <string>
#include <vector>

#include <cmath>

inline constexpr double FrameBudgetMs = 1000.0 / 60.0;
inline constexpr int SlowestListed = 5;

struct TTimedFrame {
  double Ms = 0;
  double AtSeconds = NAN;  // the demo time the frame showed; NaN when not known
};

struct TFrameSummary {
  int Frames = 0;
  int Warmup = 0;
  double MeanMs = 0, P50Ms = 0, P95Ms = 0, P99Ms = 0, MaxMs = 0, Fps = 0;
  int OverBudget = 0;
  std::vector<TTimedFrame> Slowest;  // at most SlowestListed, slowest first
};

class TFrameStats {
 public:
  // The first `warmup` frames added are not counted.
  explicit TFrameStats(int warmup) : warmup_(warmup) {}

  void Add(double milliseconds, double atSeconds = NAN);
  int Seen() const { return seen_; }
  TFrameSummary Summary() const;
  std::string Json() const;

 private:
  int warmup_;
  int seen_ = 0;
  std::vector<TTimedFrame> frames_;
};

// The value at nearest rank p (0 < p ≤ 100) of already sorted values; 0 for none.
double NearestRankPercentile(const std::vector<double>& sorted, double p);
