#include "device/pixel_formats.h"

#include "platform/gl_api.h"
#include "platform/window_system.h"

void T3dOpenglPixelformat::SetFromDescriptor(const WsPixelFormatDescriptor& descriptor) {
  const uint32_t flags = descriptor.Flags;
  Stereo = flags & kWsStereo;
  DrawToWindow = flags & kWsDrawToWindow;
  DrawToBitmap = flags & kWsDrawToBitmap;
  DoubleBuffer = flags & kWsDoubleBuffer;
  Accelerated = !(flags & (kWsGenericAccelerated | kWsGenericFormat));
  AlphaBits = descriptor.AlphaBits;
  ColorBits = descriptor.ColorBits;
  StencilBits = descriptor.StencilBits;
}

namespace {

// "More first": 0 on a tie, 1 when b has more, −1 when a has more.
int MoreFirst(int32_t a, int32_t b) { return a == b ? 0 : (b > a ? 1 : -1); }

// "Yes first": −1 for a yes in a, +1 for a yes in b; a tie of yeses gives 0.
int YesFirst(bool a, bool b) { return (a ? -1 : 0) + (b ? 1 : 0); }

int ByColorBits(const T3dPixelformat* a, const T3dPixelformat* b) { return MoreFirst(a->ColorBits, b->ColorBits); }
int ByDoubleBuffer(const T3dPixelformat* a, const T3dPixelformat* b) { return YesFirst(a->DoubleBuffer, b->DoubleBuffer); }
int ByStereo(const T3dPixelformat* a, const T3dPixelformat* b) { return YesFirst(a->Stereo, b->Stereo); }
int ByAccelerated(const T3dPixelformat* a, const T3dPixelformat* b) { return YesFirst(a->Accelerated, b->Accelerated); }
int ByStencilBits(const T3dPixelformat* a, const T3dPixelformat* b) { return MoreFirst(a->StencilBits, b->StencilBits); }
int ByAlphaBits(const T3dPixelformat* a, const T3dPixelformat* b) { return MoreFirst(a->AlphaBits, b->AlphaBits); }

}  // namespace

void T3dPixelformats::Enumerate(WsSurface*) {}

void T3dPixelformats::Add(std::unique_ptr<T3dPixelformat> format) {
  Items.push_back(format.get());
  owned_.push_back(std::move(format));
}

TPixelformatCompare T3dPixelformats::CompareOfKey(int32_t key) {
  switch (key) {
    case 0: return &ByColorBits;
    case 2: return &ByDoubleBuffer;
    case 3: return &ByStereo;
    case 4: return &ByAccelerated;
    case 5: return &ByStencilBits;
    case 6: return &ByAlphaBits;
    default: return nullptr;
  }
}

void T3dPixelformats::SortBy(TPixelformatCompare compare) {
  if (Items.empty() || !compare) return;
  Scratch.assign(Items.size(), nullptr);
  Compare = compare;
  SortRange(0, Count() - 1);
  Scratch.clear();
  Scratch.shrink_to_fit();
}

void T3dPixelformats::SortByKeys(std::span<const int32_t> keys) {
  for (int32_t key : keys) SortBy(CompareOfKey(key));
}

void T3dPixelformats::SortRange(int lo, int hi) {
  if (lo == hi) return;
  const int mid = (lo + hi) / 2;
  SortRange(lo, mid);
  SortRange(mid + 1, hi);
  MergeRange(lo, mid, hi);
}

// Merges the sorted runs lo … mid and mid + 1 … hi through the scratch list. On a
// tie (compare ≤ 0) the left entry goes first, which keeps the sort stable.
void T3dPixelformats::MergeRange(int lo, int mid, int hi) {
  for (int k = lo; k <= hi; ++k) Scratch[k - lo] = Items[k];
  int i = 0;
  const int leftEnd = mid - lo;   // last scratch place of the left run
  int j = mid - lo + 1;
  const int rightEnd = hi - lo;   // last scratch place of the right run
  for (int k = lo; k <= hi; ++k) {
    if (j > rightEnd) {
      Items[k] = Scratch[i++];
    } else if (i > leftEnd) {
      Items[k] = Scratch[j++];
    } else if (Compare(Scratch[i], Scratch[j]) > 0) {
      Items[k] = Scratch[j++];
    } else {
      Items[k] = Scratch[i++];
    }
  }
}

void T3dOpenglPixelformats::Enumerate(WsSurface* dc) {
  // Without GL there is nothing to list; the device says why when it makes a context.
  std::string unused;
  if (!GlLoadLibraries(unused)) return;
  const int count = WsDescribePixelFormat(dc, 0, nullptr);
  for (int index = 1; index <= count; ++index) {
    WsPixelFormatDescriptor descriptor{};
    WsDescribePixelFormat(dc, index, &descriptor);
    auto format = std::make_unique<T3dOpenglPixelformat>();
    format->SetFromDescriptor(descriptor);
    format->Index = index;
    Add(std::move(format));
  }
}
