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

// The work area the window belongs to: the one holding most of it, else the one nearest its
// centre.
const QRect& HomeArea(const QRect& rect, const std::vector<QRect>& work_areas) {
  const QRect* best = &work_areas.front();
  int64_t best_overlap = -1;
  int64_t best_distance = 0;
  for (const QRect& area : work_areas) {
    int64_t overlap = OverlapArea(rect, area);
    int64_t distance = SquaredDistance(rect.center(), area);
    if (overlap > best_overlap || (overlap == 0 && best_overlap == 0 && distance < best_distance)) {
      best = &area;
      best_overlap = overlap;
      best_distance = distance;
    }
  }
  return *best;
}

// No larger than the area: a dimension that does not fit takes the area's size and position.
QRect FitSize(const QRect& rect, const QRect& area) {
  QRect fitted = rect;
  if (rect.width() > area.width()) {
    fitted.setLeft(area.left());
    fitted.setWidth(area.width());
  }
  if (rect.height() > area.height()) {
    fitted.setTop(area.top());
    fitted.setHeight(area.height());
  }
  return fitted;
}

// Moved by as little as it takes to lie inside the area (it fits: see FitSize).
QRect MoveInside(const QRect& rect, const QRect& area) {
  const int x = std::clamp(rect.x(), area.left(), area.left() + area.width() - rect.width());
  const int y = std::clamp(rect.y(), area.top(), area.top() + area.height() - rect.height());
  return QRect(QPoint(x, y), rect.size());
}

}  // namespace

bool IsReachable(const QRect& rect, const std::vector<QRect>& work_areas) {
  const int needed = std::min(kReachableTitleWidth, rect.width());
  if (needed <= 0) return false;
  return std::any_of(work_areas.begin(), work_areas.end(), [&](const QRect& area) {
    if (rect.top() < area.top() || rect.top() > area.bottom()) return false;
    const int left = std::max(rect.left(), area.left());
    const int right = std::min(rect.right(), area.right());
    return right - left + 1 >= needed;
  });
}

QRect PlaceOnScreens(const QRect& saved, const std::vector<QRect>& work_areas) {
  if (work_areas.empty()) return saved;
  const QRect& area = HomeArea(saved, work_areas);
  const QRect fitted = FitSize(saved, area);
  if (IsReachable(fitted, work_areas)) return fitted;
  return MoveInside(fitted, area);
}

}  // namespace zl
