// res_change.h: the display-mode changer.
//
// TResChange records the display mode a full-screen context request asks for. It
// switches nothing: the demo runs at the desktop's current resolution in a borderless,
// desktop-sized window, so Restore (also run when the changer is freed) has nothing to
// undo and leaves the display as it is. Main thread only.
#pragma once

#include <cstdint>

class TResChange {
 public:
  // Field-selection flags of RequestedMode.
  static constexpr uint32_t kBitsPerPel = 0x00040000;
  static constexpr uint32_t kPelsWidth = 0x00080000;
  static constexpr uint32_t kPelsHeight = 0x00100000;

  struct TDisplayMode {
    uint16_t Size = 156;    // size of the platform's display-mode record
    uint32_t Fields = 0;    // which of the values below are selected
    uint32_t BitsPerPel = 0;
    uint32_t PelsWidth = 0;
    uint32_t PelsHeight = 0;
  };

  TResChange() = default;
  virtual ~TResChange();

  // Each stores the value and selects it when non-zero, deselects it when zero.
  void SetWidth(uint32_t w);
  void SetHeight(uint32_t h);
  void SetBitsPerPixel(uint32_t b);
  // Returns the display to the mode stored in the system's settings: as no mode was
  // ever applied, the display stays as it is.
  void Restore();

  TDisplayMode RequestedMode;
  int32_t RestoreCount = 0;  // how often Restore ran

 private:
  void SetField(uint32_t& slot, uint32_t flag, uint32_t value);
};
