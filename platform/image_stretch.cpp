// ImageStretch: a separable resampler in fixed point. Each axis gets a table of taps
// (source index, weight) per target pixel: bilinear when the axis grows, the box
// footprint of the target pixel when it shrinks, a single tap when it keeps its size.
// Weights are 14-bit and sum to exactly 1 << 14, so flat areas stay exactly flat.
// Every target pixel of an axis has the same number of taps (unused ones weigh 0), so
// the inner loops have a fixed length the compiler can unroll for the common cases.
#include "platform/image_decode.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
// The horizontal pass keeps 8 extra bits of precision in its 16-bit intermediate.
constexpr int kFirstShift = kWeightBits - 8;
constexpr int kSecondShift = kWeightBits + 8;

struct AxisTaps {
  int Taps = 1;              // per target pixel
  std::vector<int> Source;   // Taps entries per target pixel: source index
  std::vector<int> Weight;   // Taps entries per target pixel: weight, kWeightOne in total
};

// Appends one target pixel's taps, weights given as reals summing to 1, as integers
// that sum to exactly kWeightOne (rounding the running sum, not each weight), padded
// to axis.Taps with zero weights.
void AddTaps(AxisTaps& axis, const std::vector<int>& sources, const std::vector<double>& weights) {
  double running = 0;
  int given = 0;
  const size_t count = sources.size();
  for (size_t i = 0; i < count; ++i) {
    running += weights[i];
    const int upTo = i + 1 == count ? kWeightOne : static_cast<int>(std::lround(running * kWeightOne));
    axis.Source.push_back(sources[i]);
    axis.Weight.push_back(upTo - given);
    given = upTo;
  }
  for (size_t i = count; i < static_cast<size_t>(axis.Taps); ++i) {
    axis.Source.push_back(sources.back());
    axis.Weight.push_back(0);
  }
}

// Bilinear taps: target pixel centres mapped onto source pixel centres, clamped at the edges.
AxisTaps EnlargeTaps(int from, int to) {
  AxisTaps axis;
  axis.Taps = 2;
  const double scale = static_cast<double>(from) / to;
  for (int d = 0; d < to; ++d) {
    const double centre = std::clamp((d + 0.5) * scale - 0.5, 0.0, static_cast<double>(from - 1));
    const int left = std::min(static_cast<int>(centre), from - 1);
    const double f = centre - left;
    AddTaps(axis, {left, std::min(left + 1, from - 1)}, {1 - f, f});
  }
  return axis;
}

// Box taps: each target pixel averages the source interval it covers, partial source
// pixels at its ends weighted by their overlap.
AxisTaps ShrinkTaps(int from, int to) {
  AxisTaps axis;
  const double scale = static_cast<double>(from) / to;
  std::vector<std::vector<int>> sources(to);
  std::vector<std::vector<double>> weights(to);
  for (int d = 0; d < to; ++d) {
    const double begin = d * scale, end = (d + 1) * scale;
    for (int s = static_cast<int>(std::floor(begin)); s < end && s < from; ++s) {
      const double overlap = std::fmin(end, s + 1.0) - std::fmax(begin, static_cast<double>(s));
      if (overlap <= 0) continue;
      sources[d].push_back(s);
      weights[d].push_back(overlap / scale);
    }
    axis.Taps = std::max(axis.Taps, static_cast<int>(sources[d].size()));
  }
  for (int d = 0; d < to; ++d) AddTaps(axis, sources[d], weights[d]);
  return axis;
}

AxisTaps TapsFor(int from, int to) {
  if (to > from) return EnlargeTaps(from, to);
  if (to < from) return ShrinkTaps(from, to);
  AxisTaps axis;
  for (int d = 0; d < to; ++d) AddTaps(axis, {d}, {1.0});
  return axis;
}

// One row of 8-bit pixels to a row of 16-bit pixels (value << 8), resampled horizontally.
template <int Channels, int Taps>
void ResampleRowFixed(const uint8_t* in, const AxisTaps& taps, int dstWidth, uint16_t* out) {
  const int* source = taps.Source.data();
  const int* weight = taps.Weight.data();
  for (int x = 0; x < dstWidth; ++x, source += Taps, weight += Taps) {
    uint32_t acc[Channels] = {};
    for (int t = 0; t < Taps; ++t) {
      const uint8_t* p = in + static_cast<size_t>(source[t]) * Channels;
      const uint32_t w = static_cast<uint32_t>(weight[t]);
      for (int c = 0; c < Channels; ++c) acc[c] += w * p[c];
    }
    for (int c = 0; c < Channels; ++c)
      out[x * Channels + c] = static_cast<uint16_t>((acc[c] + (1u << (kFirstShift - 1))) >> kFirstShift);
  }
}

template <int Channels>
void ResampleRowAnyTaps(const uint8_t* in, const AxisTaps& taps, int dstWidth, uint16_t* out) {
  const int n = taps.Taps;
  for (int x = 0; x < dstWidth; ++x) {
    uint32_t acc[Channels] = {};
    for (int t = 0; t < n; ++t) {
      const uint8_t* p = in + static_cast<size_t>(taps.Source[x * n + t]) * Channels;
      const uint32_t w = static_cast<uint32_t>(taps.Weight[x * n + t]);
      for (int c = 0; c < Channels; ++c) acc[c] += w * p[c];
    }
    for (int c = 0; c < Channels; ++c)
      out[x * Channels + c] = static_cast<uint16_t>((acc[c] + (1u << (kFirstShift - 1))) >> kFirstShift);
  }
}

template <int Channels>
void ResampleRow(const uint8_t* in, const AxisTaps& taps, int dstWidth, uint16_t* out, bool sameWidth) {
  if (sameWidth) {  // only widened to the intermediate's precision
    for (size_t i = 0, n = static_cast<size_t>(dstWidth) * Channels; i < n; ++i) out[i] = static_cast<uint16_t>(in[i] << 8);
    return;
  }
  switch (taps.Taps) {
    case 1: ResampleRowFixed<Channels, 1>(in, taps, dstWidth, out); break;
    case 2: ResampleRowFixed<Channels, 2>(in, taps, dstWidth, out); break;
    case 3: ResampleRowFixed<Channels, 3>(in, taps, dstWidth, out); break;
    default: ResampleRowAnyTaps<Channels>(in, taps, dstWidth, out); break;
  }
}

// The horizontally resampled source rows the vertical pass needs, computed once each.
// Target rows ask for source rows in rising order and never for more at once than the
// vertical taps, so a ring of that many rows holds everything still needed.
class RowRing {
 public:
  RowRing(const ImageData& source, const AxisTaps& across, int width, int rows)
      : source_(source), across_(across), width_(width), channels_(source.BitsPerPixel / 8),
        values_(static_cast<size_t>(width) * channels_), rows_(static_cast<size_t>(rows) * values_),
        held_(rows, -1), sameWidth_(width == source.Width) {}

  const uint16_t* Row(int s) {
    const size_t slot = static_cast<size_t>(s) % held_.size();
    uint16_t* out = rows_.data() + slot * values_;
    if (held_[slot] != s) {
      const uint8_t* in = source_.Scanlines.data() + static_cast<size_t>(s) * source_.Width * channels_;
      switch (channels_) {
        case 1: ResampleRow<1>(in, across_, width_, out, sameWidth_); break;
        case 3: ResampleRow<3>(in, across_, width_, out, sameWidth_); break;
        default: ResampleRow<4>(in, across_, width_, out, sameWidth_); break;
      }
      held_[slot] = s;
    }
    return out;
  }
  size_t Values() const { return values_; }

 private:
  const ImageData& source_;
  const AxisTaps& across_;
  int width_, channels_;
  size_t values_;
  std::vector<uint16_t> rows_;
  std::vector<int> held_;
  bool sameWidth_;
};

uint8_t Narrow(uint32_t sum) { return static_cast<uint8_t>((sum + (1u << (kSecondShift - 1))) >> kSecondShift); }

// The vertical pass: each target row is the weighted sum of its source rows, back to 8
// bits. One and two taps (same height, enlarging) go straight to the output.
void ResampleColumns(RowRing& ring, const AxisTaps& taps, int dstHeight, uint8_t* dst) {
  const size_t values = ring.Values();
  const int n = taps.Taps;
  std::vector<uint32_t> acc(n > 2 ? values : 0);
  for (int y = 0; y < dstHeight; ++y) {
    const int* source = &taps.Source[static_cast<size_t>(y) * n];
    const int* weight = &taps.Weight[static_cast<size_t>(y) * n];
    uint8_t* out = dst + static_cast<size_t>(y) * values;
    if (n == 1) {
      const uint16_t* a = ring.Row(source[0]);
      for (size_t i = 0; i < values; ++i) out[i] = static_cast<uint8_t>((a[i] + 128u) >> 8);
      continue;
    }
    if (n == 2) {
      const uint16_t* a = ring.Row(source[0]);
      const uint16_t* b = ring.Row(source[1]);
      const uint32_t wa = static_cast<uint32_t>(weight[0]), wb = static_cast<uint32_t>(weight[1]);
      for (size_t i = 0; i < values; ++i) out[i] = Narrow(wa * a[i] + wb * b[i]);
      continue;
    }
    std::fill(acc.begin(), acc.end(), 0u);
    for (int t = 0; t < n; ++t) {
      const uint16_t* in = ring.Row(source[t]);
      const uint32_t w = static_cast<uint32_t>(weight[t]);
      for (size_t i = 0; i < values; ++i) acc[i] += w * in[i];
    }
    for (size_t i = 0; i < values; ++i) out[i] = Narrow(acc[i]);
  }
}

bool Consistent(const ImageData& image) {
  const int bytes = image.BitsPerPixel / 8;
  return (image.BitsPerPixel == 8 || image.BitsPerPixel == 24 || image.BitsPerPixel == 32) &&
         image.Width > 0 && image.Height > 0 && image.Width <= kImageMaxSide && image.Height <= kImageMaxSide &&
         image.Scanlines.size() == static_cast<size_t>(image.Width) * image.Height * bytes;
}

}  // namespace

ImageData ImageStretch(const ImageData& source, int width, int height) {
  if (!Consistent(source) || width < 1 || height < 1 || width > kImageMaxSide || height > kImageMaxSide) return {};
  if (width == source.Width && height == source.Height) return source;
  try {
    ImageData result;
    result.Width = width;
    result.Height = height;
    result.BitsPerPixel = source.BitsPerPixel;
    result.Scanlines.resize(static_cast<size_t>(width) * height * (source.BitsPerPixel / 8));
    const AxisTaps across = TapsFor(source.Width, width);
    const AxisTaps down = TapsFor(source.Height, height);
    RowRing ring(source, across, width, down.Taps);
    ResampleColumns(ring, down, height, result.Scanlines.data());
    return result;
  } catch (const std::bad_alloc&) {
    return {};
  }
}
