// Conversions between the system's dialog units and pixels, used for the saved window size and
// the result list's column widths. Values are 16-bit. To pixels truncates; back to dialog units
// rounds up, so a size that came from dialog units goes back to the same number and a saved
// window or column does not shrink by a unit at every run.
#pragma once

#include <cstdint>

namespace zl {

struct DialogBaseUnits {
  int x = 8;   // average character width, pixels
  int y = 16;  // line height, pixels
};

inline uint16_t DialogUnitsToPixelsX(uint32_t x, DialogBaseUnits b) {
  return static_cast<uint16_t>(x * static_cast<uint32_t>(b.x) / 4);
}
inline uint16_t DialogUnitsToPixelsY(uint32_t y, DialogBaseUnits b) {
  return static_cast<uint16_t>(y * static_cast<uint32_t>(b.y) / 8);
}
inline uint16_t PixelsToDialogUnitsX(uint32_t x, DialogBaseUnits b) {
  const uint32_t bx = static_cast<uint32_t>(b.x);
  return static_cast<uint16_t>((x * 4 + bx - 1) / bx);
}
inline uint16_t PixelsToDialogUnitsY(uint32_t y, DialogBaseUnits b) {
  const uint32_t by = static_cast<uint32_t>(b.y);
  return static_cast<uint16_t>((y * 8 + by - 1) / by);
}

}  // namespace zl
