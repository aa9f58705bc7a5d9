#include "app/ui/window_placement.h"

#include <QRegion>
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

// Moved by as little as it takes to lie inside the area (it fits: see FitSize), along each
// dimension in which it stands more than kEdgeAllowance past the area's edges.
QRect MoveInside(const QRect& rect, const QRect& area) {
  const auto inside = [](int start, int length, int area_start, int area_length) {
    const int end = start + length;
    const int area_end = area_start + area_length;
    if (start >= area_start - kEdgeAllowance && end <= area_end + kEdgeAllowance) return start;
    return std::clamp(start, area_start, area_end - length);
  };
  return QRect(QPoint(inside(rect.x(), rect.width(), area.x(), area.width()),
                      inside(rect.y(), rect.height(), area.y(), area.height())),
               rect.size());
}

// Whether all of the rectangle lies within the work areas, but for kEdgeAllowance at each edge.
bool FitsWorkAreas(const QRect& rect, const std::vector<QRect>& work_areas) {
  // A window too small to spare the allowance still has its middle to place.
  const int x = std::min(kEdgeAllowance, (rect.width() - 1) / 2);
  const int y = std::min(kEdgeAllowance, (rect.height() - 1) / 2);
  QRegion outside(rect.adjusted(x, y, -x, -y));
  for (const QRect& area : work_areas) outside -= area;
  return outside.isEmpty();
}

}  // namespace

QRect PlaceOnScreens(const QRect& client, const std::vector<QRect>& work_areas,
                     const QMargins& frame) {
  if (work_areas.empty()) return client;
  const QRect framed = client.marginsAdded(frame);
  if (FitsWorkAreas(framed, work_areas)) return client;
  const QRect& area = HomeArea(framed, work_areas);
  return MoveInside(FitSize(framed, area), area).marginsRemoved(frame);
}

}  // namespace zl
