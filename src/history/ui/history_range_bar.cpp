/*
 * Lays out the row of controls above a chart: the host, the view, the range, the way back and a
 * hint. It only builds them and connects no signals; the host list starts empty, while the other
 * two lists are filled here.
 */
#include "history/ui/history_range_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "history/ui/key_label.h"
#include "record/span_navigator.h"

namespace zl {

HistoryRangeBar::HistoryRangeBar() {
  auto* bar = new QHBoxLayout(this);
  bar->setContentsMargins(0, 0, 0, 0);
  auto* host_label = new QLabel(QStringLiteral("H&ost:"));
  host_box_ = new QComboBox;
  host_box_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Keeps room for about 16 characters while the list is empty or its names are short; longer
  // names widen it.
  host_box_->setMinimumContentsLength(16);
  host_box_->setAccessibleName(QStringLiteral("Host"));
  host_box_->setToolTip(QStringLiteral("Every host in the record of polling"));
  host_label->setBuddy(host_box_);
  auto* range_label = new QLabel(QStringLiteral("&Range:"));
  range_box_ = new QComboBox;
  range_box_->setAccessibleName(QStringLiteral("Range"));
  // Entries follow the table's order, so an index in the list is also an index into kChartRanges.
  for (const ChartRangeChoice& range : kChartRanges)
    range_box_->addItem(QString::fromUtf8(range.text));
  range_label->setBuddy(range_box_);
  back_button_ = new QPushButton(QStringLiteral("&Back"));
  back_button_->setAccessibleName(QStringLiteral("Back"));
  back_button_->setToolTip(
      QStringLiteral("Back to the span before the last zoom (Backspace, or a right click)"));
  // Nothing has been zoomed yet, so there is no span to go back to.
  back_button_->setEnabled(false);
  auto* view_label = new QLabel(QStringLiteral("&View:"));
  view_box_ = new QComboBox;
  view_box_->addItem(QStringLiteral("Host"));
  view_box_->addItem(QStringLiteral("Route"));
  view_box_->setAccessibleName(QStringLiteral("View"));
  view_box_->setToolTip(
      QStringLiteral("The host's round trips, or every hop of the route toward it in a lane"));
  view_label->setBuddy(view_box_);
  auto* hint = new KeyLabel;
  hint->setText(QStringLiteral("Drag across the chart to zoom in."));
  hint->setTextFormat(Qt::PlainText);
  // It wraps rather than widen the window (the bar holds the View list as well), and holds the
  // height its lines take, as the key does.
  hint->setWordWrap(true);
  // The widgets were made without a parent; adding them to this layout makes them children of the
  // bar, which then deletes them.
  bar->addWidget(host_label);
  bar->addWidget(host_box_);
  bar->addSpacing(12);
  bar->addWidget(view_label);
  bar->addWidget(view_box_);
  bar->addSpacing(12);
  bar->addWidget(range_label);
  bar->addWidget(range_box_);
  bar->addWidget(back_button_);
  bar->addSpacing(12);
  // The stretch gives the hint all the width the controls leave over.
  bar->addWidget(hint, 1);
}

}  // namespace zl
