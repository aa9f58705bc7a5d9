// Conversions between the system's dialog units and pixels, used for the saved window size and
// the result list's column widths. Values are 16-bit; division truncates.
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
  return static_cast<uint16_t>(x * 4 / static_cast<uint32_t>(b.x));
}
inline uint16_t PixelsToDialogUnitsY(uint32_t y, DialogBaseUnits b) {
  return static_cast<uint16_t>(y * 8 / static_cast<uint32_t>(b.y));
}

}  // namespace zl
