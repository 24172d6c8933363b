// ImageStretch: a separable resampler in fixed point. Each axis gets a table of taps
// (source index, weight) per target pixel: bilinear when the axis grows, the box
// footprint of the target pixel when it shrinks, a single tap when it keeps its size.
// Weights are 14-bit and sum to exactly 1 << 14, so flat areas stay exactly flat.
#include "platform/image_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
// The horizontal pass keeps 8 extra bits of precision in its 16-bit intermediate.
constexpr int kFirstShift = kWeightBits - 8;
constexpr int kSecondShift = kWeightBits + 8;

struct AxisTaps {
  std::vector<int> First;    // per target pixel: index of its first entry in Source/Weight
  std::vector<int> Count;    // per target pixel: number of taps
  std::vector<int> Source;   // source index of each tap
  std::vector<int> Weight;   // weight of each tap, kWeightOne in total per target pixel
};

// Appends taps with real weights (summing to 1) as integers that sum to exactly
// kWeightOne, by rounding the running sum rather than each weight.
void AddTaps(AxisTaps& axis, const int* sources, const double* weights, int count) {
  axis.First.push_back(static_cast<int>(axis.Source.size()));
  axis.Count.push_back(count);
  double running = 0;
  int given = 0;
  for (int i = 0; i < count; ++i) {
    running += weights[i];
    const int upTo = i + 1 == count ? kWeightOne : static_cast<int>(std::lround(running * kWeightOne));
    axis.Source.push_back(sources[i]);
    axis.Weight.push_back(upTo - given);
    given = upTo;
  }
}

// Bilinear taps: target pixel centres mapped onto source pixel centres, clamped at the edges.
AxisTaps EnlargeTaps(int from, int to) {
  AxisTaps axis;
  const double scale = static_cast<double>(from) / to;
  for (int d = 0; d < to; ++d) {
    const double centre = (d + 0.5) * scale - 0.5;
    if (centre <= 0 || centre >= from - 1) {
      const int only = centre <= 0 ? 0 : from - 1;
      const double one = 1.0;
      AddTaps(axis, &only, &one, 1);
      continue;
    }
    const int left = static_cast<int>(std::floor(centre));
    const double f = centre - left;
    const int sources[2] = {left, left + 1};
    const double weights[2] = {1 - f, f};
    AddTaps(axis, sources, weights, 2);
  }
  return axis;
}

// Box taps: each target pixel averages the source interval it covers, partial source
// pixels at its ends weighted by their overlap.
AxisTaps ShrinkTaps(int from, int to) {
  AxisTaps axis;
  const double scale = static_cast<double>(from) / to;
  std::vector<int> sources;
  std::vector<double> weights;
  for (int d = 0; d < to; ++d) {
    const double begin = d * scale, end = (d + 1) * scale;
    sources.clear();
    weights.clear();
    for (int s = static_cast<int>(std::floor(begin)); s < end && s < from; ++s) {
      const double overlap = std::fmin(end, s + 1.0) - std::fmax(begin, static_cast<double>(s));
      if (overlap <= 0) continue;
      sources.push_back(s);
      weights.push_back(overlap / scale);
    }
    AddTaps(axis, sources.data(), weights.data(), static_cast<int>(sources.size()));
  }
  return axis;
}

AxisTaps TapsFor(int from, int to) {
  if (to > from) return EnlargeTaps(from, to);
  if (to < from) return ShrinkTaps(from, to);
  AxisTaps axis;
  for (int d = 0; d < to; ++d) {
    const double one = 1.0;
    AddTaps(axis, &d, &one, 1);
  }
  return axis;
}

// Rows of 8-bit pixels to rows of 16-bit pixels (value << 8), resampled horizontally.
template <int Channels>
void ResampleRows(const uint8_t* src, int srcWidth, int rows, const AxisTaps& taps, int dstWidth, uint16_t* dst) {
  for (int y = 0; y < rows; ++y) {
    const uint8_t* in = src + static_cast<size_t>(y) * srcWidth * Channels;
    uint16_t* out = dst + static_cast<size_t>(y) * dstWidth * Channels;
    for (int x = 0; x < dstWidth; ++x) {
      const int first = taps.First[x], count = taps.Count[x];
      uint32_t acc[Channels] = {};
      for (int t = 0; t < count; ++t) {
        const uint8_t* p = in + static_cast<size_t>(taps.Source[first + t]) * Channels;
        const uint32_t w = static_cast<uint32_t>(taps.Weight[first + t]);
        for (int c = 0; c < Channels; ++c) acc[c] += w * p[c];
      }
      for (int c = 0; c < Channels; ++c)
        out[x * Channels + c] = static_cast<uint16_t>((acc[c] + (1u << (kFirstShift - 1))) >> kFirstShift);
    }
  }
}

// Columns of the 16-bit rows resampled vertically, back to 8 bits.
void ResampleColumns(const uint16_t* src, size_t rowValues, const AxisTaps& taps, int dstHeight, uint8_t* dst) {
  std::vector<uint32_t> acc(rowValues);
  for (int y = 0; y < dstHeight; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    const int first = taps.First[y], count = taps.Count[y];
    for (int t = 0; t < count; ++t) {
      const uint16_t* in = src + static_cast<size_t>(taps.Source[first + t]) * rowValues;
      const uint32_t w = static_cast<uint32_t>(taps.Weight[first + t]);
      for (size_t i = 0; i < rowValues; ++i) acc[i] += w * in[i];
    }
    uint8_t* out = dst + static_cast<size_t>(y) * rowValues;
    for (size_t i = 0; i < rowValues; ++i)
      out[i] = static_cast<uint8_t>((acc[i] + (1u << (kSecondShift - 1))) >> kSecondShift);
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
  const int channels = source.BitsPerPixel / 8;
  try {
    ImageData result;
    result.Width = width;
    result.Height = height;
    result.BitsPerPixel = source.BitsPerPixel;
    result.Scanlines.resize(static_cast<size_t>(width) * height * channels);

    const AxisTaps across = TapsFor(source.Width, width);
    const AxisTaps down = TapsFor(source.Height, height);
    std::vector<uint16_t> rows(static_cast<size_t>(width) * source.Height * channels);
    switch (channels) {
      case 1: ResampleRows<1>(source.Scanlines.data(), source.Width, source.Height, across, width, rows.data()); break;
      case 3: ResampleRows<3>(source.Scanlines.data(), source.Width, source.Height, across, width, rows.data()); break;
      default: ResampleRows<4>(source.Scanlines.data(), source.Width, source.Height, across, width, rows.data()); break;
    }
    ResampleColumns(rows.data(), static_cast<size_t>(width) * channels, down, height, result.Scanlines.data());
    return result;
  } catch (const std::bad_alloc&) {
    return {};
  }
}
