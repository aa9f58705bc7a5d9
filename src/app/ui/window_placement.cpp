#include "app/ui/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace zl {
namespace {

int64_t OverlapArea(const QRect& a, const QRect& b) {
  QRect both = a.intersected(b);
  return both.isEmpty() ? 0 : int64_t{both.width()} * both.height();
}

int64_t SquaredDistance(const QPoint& p, const QRect& r) {
  int64_t dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
  int64_t dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
  return dx * dx + dy * dy;
}

}  // namespace

QRect PlaceOnScreens(const QRect& saved, const std::vector<QRect>& work_areas) {
  if (work_areas.empty()) return saved;
  const QRect* best = &work_areas.front();
  int64_t best_overlap = -1;
  int64_t best_distance = 0;
  for (const QRect& area : work_areas) {
    int64_t overlap = OverlapArea(saved, area);
    int64_t distance = SquaredDistance(saved.center(), area);
    if (overlap > best_overlap || (overlap == 0 && best_overlap == 0 && distance < best_distance)) {
      best = &area;
      best_overlap = overlap;
      best_distance = distance;
    }
  }
  const QRect& area = *best;
  const int width = std::min(saved.width(), area.width());
  const int height = std::min(saved.height(), area.height());
  const int x = std::clamp(saved.x(), area.left(), area.left() + area.width() - width);
  const int y = std::clamp(saved.y(), area.top(), area.top() + area.height() - height);
  return QRect(x, y, width, height);
}

}  // namespace zl
