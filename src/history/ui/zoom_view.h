// The Latency History chart's view, which zooms into a span dragged across the plot (the
// record's ranges only) and goes back on a right click; the mouse over the plot shows the
// figures under it.
//
// The figures are a tooltip of the view's own, shown as the mouse moves. The view also answers
// the tooltip request that the application sends once the mouse rests: passed on, the chart's
// scene (whose items have no tooltips) would answer it with an empty one, which hides the
// figures just as the user stops to read them.
#pragma once

#include <QChartView>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <functional>

class QRubberBand;

namespace zl {

class ZoomView : public QChartView {
 public:
  using QChartView::QChartView;
  bool zoomable = false;
  // The span dragged, as shares of the plot's width (0 its left edge, 1 its right).
  std::function<void(double from, double to)> on_zoom;
  std::function<void()> on_back;
  // What the chart says of the point under the mouse (in the chart's own coordinates): its
  // figures, or nothing.
  std::function<QString(const QPointF&)> on_hover;

  // After a redraw: the figures under a mouse that has not moved, as the chart now has them.
  void RefreshHover();

 protected:
  bool viewportEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  double Clamp(double x) const;
  void Stretch(double x);
  // Shows the figures at `at` (the viewport's coordinates); false where there are none.
  bool ShowHover(const QPoint& at, const QPoint& global);
  void HideHover();
  double origin_ = 0;
  QRubberBand* band_ = nullptr;
  // Where the mouse last was over the view, while it is.
  bool hovering_ = false;
  QPoint hover_at_, hover_global_;
};

}  // namespace zl
