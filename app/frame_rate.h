// An offline run's frame rate as an exact fraction of frames per second, so rates such
// as 30000/1001 (the "29.97" of NTSC video) step the clock without drift: frame k is
// shown at start + k·Den/Num seconds, computed from k, never summed frame by frame.
//
//   TFrameRate rate;
//   if (!ParseFrameRate("29.97", rate)) fail();      // rate is 30000/1001
//   double t = start + rate.SecondsAt(k);            // the k-th frame after the first
//   ffmpegArgs.push_back(rate.Text());               // "30000/1001"
#pragma once

#include <cstdint>
#include <string>

struct TFrameRate {
  int64_t Num = 60;  // Num frames ...
  int64_t Den = 1;   // ... every Den seconds; the fraction is kept in lowest terms

  // A whole number of frames per second converts implicitly: TFrameRate r = 25.
  constexpr TFrameRate(int64_t num = 60, int64_t den = 1) : Num(num), Den(den) {}
  bool operator==(const TFrameRate&) const = default;

  // Seconds from the first frame to the frame `frames` later.
  double SecondsAt(int64_t frames) const { return static_cast<double>(frames * Den) / static_cast<double>(Num); }
  double PerSecond() const { return static_cast<double>(Num) / static_cast<double>(Den); }
  // "25" or "30000/1001": the form the command line and ffmpeg take.
  std::string Text() const;
};

// The slowest and fastest rates an offline run accepts, in frames per second.
inline constexpr int64_t MinFrameRate = 1;
inline constexpr int64_t MaxFrameRate = 1000;

// Reads "N", "N/D" or a decimal ("12.5" is 25/2) into `rate`, in lowest terms. A
// decimal with two or more places that is some N·1000/1001 rounded to those places
// means exactly that fraction, as video rates are named: 29.97 is 30000/1001, 23.976
// is 24000/1001, 59.94 is 60000/1001. False for anything else and for rates outside
// MinFrameRate … MaxFrameRate.
bool ParseFrameRate(const std::string& text, TFrameRate& rate);
