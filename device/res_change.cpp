/*
 * Keeps the requested values beside a bit mask of those selected; restoring only advances a
 * counter.
 */
#include "device/res_change.h"

TResChange::~TResChange() { Restore(); }

void TResChange::SetField(uint32_t& slot, uint32_t flag, uint32_t value) {
  slot = value;
  if (value != 0) {
    RequestedMode.Fields |= flag;
  } else {
    // A width of 640 followed by 0 clears just the width bit; other selections stay.
    RequestedMode.Fields &= ~flag;
  }
}

void TResChange::SetWidth(uint32_t w) { SetField(RequestedMode.PelsWidth, kPelsWidth, w); }

void TResChange::SetHeight(uint32_t h) { SetField(RequestedMode.PelsHeight, kPelsHeight, h); }

void TResChange::SetBitsPerPixel(uint32_t b) { SetField(RequestedMode.BitsPerPel, kBitsPerPel, b); }

void TResChange::Restore() { RestoreCount += 1; }
