#include "widgets/place_beside.h"

#include <algorithm>

namespace zl {
namespace {

// value moved into [low, high]; low wins when the range is empty (a window larger than the area).
int Within(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

QPoint PlaceBeside(const QRect& owner, const QSize& size, const QRect& work_area, int cascade) {
  const int step = kCascadeStep * std::max(cascade, 0);
  const int area_right = work_area.x() + work_area.width();    // one past the last column
  const int area_bottom = work_area.y() + work_area.height();  // one past the last row
  int x = 0;
  if (const int right = owner.x() + owner.width() + kBesideGap;
      right + size.width() <= area_right) {
    x = right;
  } else if (const int left = owner.x() - kBesideGap - size.width(); left >= work_area.x()) {
    x = left;
  } else {
    x = owner.x() + kCascadeStep + step;
  }
  const int y = owner.y() + step;
  return QPoint(Within(x, work_area.x(), area_right - size.width()),
                Within(y, work_area.y(), area_bottom - size.height()));
}

}  // namespace zl
