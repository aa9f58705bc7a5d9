/*
 * Adds hover figures and drag-to-zoom to a chart view. A left press in the plot starts a rubber
 * band, moves stretch it, and the release turns it into two shares of the plot's width for
 * on_zoom. While the band is visible, moves go to it and not to the hover text. The mouse's last
 * position is kept until it leaves, so that the figures can be asked for again after a redraw.
 */
#include "history/ui/zoom_view.h"

#include <QChart>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace zl {

void ZoomView::RefreshHover() {
  if (hovering_) ShowHover(hover_at_, hover_global_);
}

bool ZoomView::viewportEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::ToolTip: {
      const auto* help = static_cast<QHelpEvent*>(e);
      // Accepted: a tooltip is showing, the application has no other to show.
      e->setAccepted((!band_ || !band_->isVisible()) && ShowHover(help->pos(), help->globalPos()));
      return true;
    }
    case QEvent::Leave:
      HideHover();
      break;
    default:
      break;
  }
  return QChartView::viewportEvent(e);
}

void ZoomView::mousePressEvent(QMouseEvent* e) {
  const QRectF plot = chart()->plotArea();
  if (zoomable && e->button() == Qt::LeftButton && plot.contains(e->position())) {
    origin_ = e->position().x();
    // Made on the first drag and reused; as a child of the view it is deleted with it.
    if (!band_) band_ = new QRubberBand(QRubberBand::Rectangle, this);
    Stretch(origin_);
    band_->show();
    e->accept();
    return;
  }
  if (zoomable && e->button() == Qt::RightButton && on_back) {
    on_back();
    e->accept();
    return;
  }
  QChartView::mousePressEvent(e);
}

void ZoomView::mouseMoveEvent(QMouseEvent* e) {
  if (band_ && band_->isVisible()) {
    Stretch(e->position().x());
    e->accept();
    return;
  }
  if (e->buttons() == Qt::NoButton)
    ShowHover(e->position().toPoint(), e->globalPosition().toPoint());
  QChartView::mouseMoveEvent(e);
}

void ZoomView::mouseReleaseEvent(QMouseEvent* e) {
  if (band_ && band_->isVisible() && e->button() == Qt::LeftButton) {
    band_->hide();
    const QRectF plot = chart()->plotArea();
    // With a plot 400 wide starting at 50, a drag from 150 to 250 reports 0.25 to 0.5.
    const double a = Clamp(origin_), b = Clamp(e->position().x());
    // A click, or a twitch of the mouse, is not a zoom.
    if (std::abs(b - a) >= 6 && plot.width() > 0 && on_zoom)
      on_zoom((std::min(a, b) - plot.left()) / plot.width(),
              (std::max(a, b) - plot.left()) / plot.width());
    e->accept();
    return;
  }
  QChartView::mouseReleaseEvent(e);
}

double ZoomView::Clamp(double x) const {
  const QRectF plot = chart()->plotArea();
  return std::clamp(x, plot.left(), plot.right());
}

void ZoomView::Stretch(double x) {
  const QRectF plot = chart()->plotArea();
  const double a = Clamp(origin_), b = Clamp(x);
  band_->setGeometry(QRectF(std::min(a, b), plot.top(), std::abs(b - a), plot.height()).toRect());
}

bool ZoomView::ShowHover(const QPoint& at, const QPoint& global) {
  // Remembered even when there is no text, as a later redraw may bring figures to this point.
  hovering_ = true;
  hover_at_ = at;
  hover_global_ = global;
  const QString text =
      on_hover && chart()->plotArea().contains(at) ? on_hover(mapToScene(at)) : QString();
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(global, text, this);
  return !text.isEmpty();
}

void ZoomView::HideHover() {
  // Only while hovering, since hideText would also close another widget's tooltip.
  if (hovering_) QToolTip::hideText();
  hovering_ = false;
}

}  // namespace zl
