/*
 * Checks that sizes turn from dialog units into pixels and back without loss, and that pixel
 * results are truncated and kept to 16 bits.
 */
#include "core/dialog_unit_conversion.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

TEST(DialogUnitConversion, SizesSurviveTheRoundTripAtEveryFontSize) {
  for (int bx = 4; bx <= 24; ++bx) {
    for (int by = 8; by <= 40; ++by) {
      DialogBaseUnits b{bx, by};
      for (uint32_t d = 0; d <= 1200; ++d) {
        ASSERT_EQ(PixelsToDialogUnitsX(DialogUnitsToPixelsX(d, b), b), d) << bx << " " << d;
        ASSERT_EQ(PixelsToDialogUnitsY(DialogUnitsToPixelsY(d, b), b), d) << by << " " << d;
      }
    }
  }
  DialogBaseUnits b{6, 13};
  EXPECT_EQ(DialogUnitsToPixelsX(84, b), 126);
  // 193 * 13 / 8 = 313.625 gives 313; below, 105000 - 65536 = 39464.
  EXPECT_EQ(DialogUnitsToPixelsY(193, b), 313);                                      // truncated
  EXPECT_EQ(DialogUnitsToPixelsX(70000, b), static_cast<uint16_t>(70000u * 6 / 4));  // 16 bits
}

}  // namespace
}  // namespace zl
