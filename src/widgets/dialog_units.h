// Dialog units: Zephlink's dialogs are laid out in the units of their font (a quarter of the
// average character width across, an eighth of the line height down), so they keep their
// proportions whatever font and screen the user has.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace zl {

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  int X(int units) const { return (units * base_x_ + 2) / 4; }
  int Y(int units) const { return (units * base_y_ + 4) / 8; }
  QSize Size(int width, int height) const { return {X(width), Y(height)}; }
  QRect Rect(int x, int y, int width, int height) const {
    return {X(x), Y(y), X(width), Y(height)};
  }
  // One horizontal dialog unit, unrounded (tab stops are a fraction of a character).
  qreal OneX() const { return base_x_ / 4.0; }

  // Widens the unit so that a text control `width_units` wide holds `pixels`: fonts differ in
  // how wide their words run against their average letter, and a cut caption helps nobody.
  // Everything then grows in proportion, so the layout keeps its shape.
  void Widen(int pixels, int width_units);

  int base_x() const { return base_x_; }
  int base_y() const { return base_y_; }

 private:
  int base_x_;
  int base_y_;
};

}  // namespace zl
