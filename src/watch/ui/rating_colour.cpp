/*
 * Looks a rating up in two parallel tables of hue and falling lightness; a rating outside them
 * gives mid-grey.
 */
#include "watch/ui/rating_colour.h"

#include <iterator>

namespace zl {

QColor RatingColour(int rating) {
  static constexpr int kHue[] = {120, 95, 70, 50, 30, 12, 0};
  static constexpr int kLightness[] = {150, 140, 130, 120, 110, 100, 80};
  if (rating < 0 || rating >= static_cast<int>(std::size(kHue))) return QColor(0x80, 0x80, 0x80);
  return QColor::fromHsl(kHue[rating], 200, kLightness[rating]);
}

}  // namespace zl
