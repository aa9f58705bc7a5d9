// The Route view's lanes, painted by hand: one lane per hop on one time axis, with the hop's label
// at its left, the time cursor, the route changes and a drag's zoom. Thirty hops of hundreds of
// intervals each are drawn in a few milliseconds this way, where a chart series apiece would take
// far longer. The chart, its marks and the cursor are the view's (RouteHistoryView).
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "record/route_chart.h"

class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QPainter;

namespace zl {

class RouteHistoryView;

// What the lanes draw in grey: loss or delay that one hop shows alone (and the key says so).
inline const QColor kRouteGreyed(0xA8, 0xA8, 0xA8);
// Where loss begins, and a route change.
inline const QColor kRouteBeginsColour(0xC0, 0x00, 0x00);
inline const QColor kRouteChangeColour(0x88, 0x22, 0xAA);

class RouteLanes : public QWidget {
 public:
  explicit RouteLanes(RouteHistoryView* view);

  // Sizes that follow the font: one line of text is the smallest lane.
  int HeaderHeight() const;
  int AxisHeight() const;
  int MinLane() const;
  int MaxLane() const;
  int LabelWidth() const;

  void Fit();

  LaneLayout Layout() const;
  QRect LaneRect(int lane) const;
  int PlotLeft() const;
  int PlotRight() const;
  double XOf(int64_t ms) const;
  int64_t TimeAt(int x) const;
  double ShareAt(int x) const;
  int LaneAt(int y) const;
  bool InPlot(const QPoint& at) const;

 protected:
  void paintEvent(QPaintEvent*) override;

  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void Paint(QPainter& p);

  RouteHistoryView* view_;
  int label_width_ = 120;
  bool dragging_ = false;
  int drag_from_ = 0, drag_to_ = 0;
};

// How the lanes are used, for assistive technology (after the cursor's time).
QString LanesHelp();

}  // namespace zl
