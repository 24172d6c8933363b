// pixel_formats.h: the window's pixel formats and their ranking.
//
// The OpenGL device does not ask the window system to choose a format: it lists every
// format the window's surface offers, ranks them with a fixed sequence of stable sorts
// and takes the first.
//
//   T3dOpenglPixelformats formats;
//   formats.Enumerate(window->GetDC());
//   formats.SortByKeys(T3dPixelformats::kWindowRanking);
//   int index = formats.Get(0)->Index;
//
// Ranking, most important first: accelerated, double-buffered, more colour bits, more
// stencil bits, more alpha bits, stereo, then the enumeration order. The list owns its
// entries. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

struct WsSurface;
struct WsPixelFormatDescriptor;

class T3dPixelformat {
 public:
  virtual ~T3dPixelformat() = default;

  bool Stereo = false;
  bool DrawToWindow = false;
  bool DrawToBitmap = false;
  bool DoubleBuffer = false;
  bool Accelerated = false;  // neither the generic-format nor the generic-accelerated flag
  int32_t AlphaBits = 0;
  int32_t ColorBits = 0;
  int32_t StencilBits = 0;
  int32_t Index = 0;         // the format's number for the surface, 1-based
};

class T3dOpenglPixelformat : public T3dPixelformat {
 public:
  void SetFromDescriptor(const WsPixelFormatDescriptor& descriptor);
};

// compare(a, b): a from the earlier run, b from the later; > 0 puts b first.
using TPixelformatCompare = int (*)(const T3dPixelformat* a, const T3dPixelformat* b);

class T3dPixelformats {
 public:
  // Key codes: 0 colour bits, 2 double buffer, 3 stereo, 4 accelerated, 5 stencil bits,
  // 6 alpha bits (each "more"/"yes" first). Any other code sorts nothing.
  static constexpr int32_t kWindowRanking[] = {3, 6, 5, 0, 2, 4};

  virtual ~T3dPixelformats() = default;

  virtual void Enumerate(WsSurface* dc);  // does nothing here
  T3dPixelformat* Get(int index) const { return Items[index]; }
  int Count() const { return static_cast<int>(Items.size()); }
  // Takes ownership and appends.
  void Add(std::unique_ptr<T3dPixelformat> format);
  // Stable top-down merge sort of the whole list; the list must not be empty.
  void SortBy(TPixelformatCompare compare);
  // SortBy once per key, in order: the last key decides first.
  void SortByKeys(std::span<const int32_t> keys);
  void SortByKeys(std::initializer_list<int32_t> keys) { SortByKeys(std::span(keys.begin(), keys.size())); }
  // The comparison of a key code, or null for a code that sorts nothing.
  static TPixelformatCompare CompareOfKey(int32_t key);

  std::vector<T3dPixelformat*> Items;  // in list order

 protected:
  void SortRange(int lo, int hi);
  void MergeRange(int lo, int mid, int hi);

  std::vector<T3dPixelformat*> Scratch;
  TPixelformatCompare Compare = nullptr;
  std::vector<std::unique_ptr<T3dPixelformat>> owned_;
};

class T3dOpenglPixelformats : public T3dPixelformats {
 public:
  // Appends one description per format the surface offers, numbered from 1.
  void Enumerate(WsSurface* dc) override;
};
