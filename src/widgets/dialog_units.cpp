#include "widgets/dialog_units.h"

#include <QFontMetrics>
#include <algorithm>

namespace zl {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The width of the 52 letters, averaged and rounded, as the layouts were drawn against;
  // a font's own "average width" can be skewed by digits and wide symbols.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  base_x_ = std::max(1, (letters / 26 + 1) / 2);
  base_y_ = std::max(1, metrics.height());
}

void DialogUnits::Widen(int pixels, int width_units) {
  if (width_units <= 0) return;
  const int needed = (4 * pixels + width_units - 1) / width_units;
  base_x_ = std::max(base_x_, needed);
}

}  // namespace zl
