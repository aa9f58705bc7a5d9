/*
 * Gives header sections their size and paints them, shortening each title to fit before the style
 * draws it. ShownTitle and the painting build their options the same way, so the text reported is
 * the text painted.
 */
#include "app/ui/eliding_header.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace zl {

QString ElidingHeader::ShownTitle(int logical_index, int width) const {
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  initStyleOptionForIndex(&opt, logical_index);
  const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, &opt, this);
  // The style's margin is taken off both ends: with a margin of 4, a section 100 wide leaves 92
  // for the text.
  return opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, width - margins);
}

QSize ElidingHeader::sectionSizeFromContents(int logical_index) const {
  ensurePolished();
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  initStyleOptionForIndex(&opt, logical_index);
  opt.fontMetrics = fontMetrics();
  return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
}

void ElidingHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
  if (!rect.isValid()) return;
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  initStyleOptionForIndex(&opt, logical_index);
  opt.rect = rect;
  // Must follow initStyleOptionForIndex, which fills in the full title.
  opt.text = ShownTitle(logical_index, rect.width());
  painter->save();
  style()->drawControl(QStyle::CE_Header, &opt, painter, this);
  painter->restore();
}

}  // namespace zl
