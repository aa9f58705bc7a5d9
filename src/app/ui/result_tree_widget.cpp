#include "app/ui/result_tree_widget.h"

#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

#include "core/result_list.h"

namespace zl {
namespace {

// The widest text each column usually holds, as the rows write it (text cells keep the blank
// behind them). The host names have no usual width: the column holds its title.
constexpr const char* kWidestValues[kResultColumns] = {
    "", "255.255.255.255 ", "255", "9999ms", "9999ms", "100%", "9999 / 9999", "9999ms / 9999ms"};

}  // namespace

bool ResultTreeWidget::IsCut(int row, int column) const {
  const QModelIndex index = model()->index(row, column);
  if (!index.isValid() || index.data(Qt::DisplayRole).toString().isEmpty()) return false;
  return sizeHintForIndex(index).width() > columnWidth(column);
}

QString ResultTreeWidget::CutCellsText(int row) const {
  QStringList lines;
  for (int column = 0; column < columnCount(); ++column) {
    if (!IsCut(row, column)) continue;
    lines << headerItem()->text(column) + QStringLiteral(": ") +
                 model()->index(row, column).data(Qt::DisplayRole).toString().trimmed();
  }
  return lines.join(QLatin1Char('\n'));
}

int ResultTreeWidget::CellWidth(const QString& text) const {
  // As the style lays out an item view's cell: the text between a margin on either side.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  return fontMetrics().horizontalAdvance(text) + 2 * margin;
}

int ResultTreeWidget::FittingBaseX(const int widths_du[], int base_x) const {
  int fitting = std::max(1, base_x);
  for (int column = 0; column < std::min(columnCount(), kResultColumns); ++column) {
    if (widths_du[column] <= 0) continue;
    const int needed = std::max(header()->sectionSizeHint(column),
                                CellWidth(QString::fromLatin1(kWidestValues[column])));
    // The unit at which the column's width in pixels, truncated as the conversion does, is
    // at least what it needs.
    fitting = std::max(fitting, (4 * needed + widths_du[column] - 1) / widths_du[column]);
  }
  return fitting;
}

bool ResultTreeWidget::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.isValid() ? CutCellsText(index.row()) : QString();
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      const QRect cell = visualRect(index);
      const QRect row(0, cell.y(), viewport()->width(), cell.height());
      QToolTip::showText(help->globalPos(), text, viewport(), row);
    }
    return true;
  }
  return QTreeWidget::viewportEvent(event);
}

bool ResultTreeWidget::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    event->ignore();
    return true;
  }
  return QTreeWidget::event(event);
}

void ResultTreeWidget::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    event->ignore();
    return;
  }
  // Shift+F10 opens the row's menu as the Menu key does, for keyboards that have none: at the
  // current cell, or the list's corner without one.
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier &&
      contextMenuPolicy() == Qt::CustomContextMenu) {
    const QRect cell = visualRect(currentIndex());
    emit customContextMenuRequested(cell.isValid() ? cell.center() : QPoint(0, 0));
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

}  // namespace zl
