// The main window's result list: a tree of rows whose columns are sized in dialog units, with a
// tooltip that shows whatever a cell cannot.
#pragma once

#include <QString>
#include <QTreeWidget>

namespace zl {

class ResultTreeWidget : public QTreeWidget {
  Q_OBJECT

 public:
  using QTreeWidget::QTreeWidget;

  // Whether the cell's text, as the list paints it, is cut at the column's width.
  bool IsCut(int row, int column) const;
  // A row's tooltip: each cut cell on a line of its own behind its column's title; empty when
  // every cell shows whole.
  QString CutCellsText(int row) const;

  // The horizontal base unit (pixels per four dialog units) at which every column, at its width
  // in dialog units, shows its title and the widest value it usually holds whole: an address
  // "255.255.255.255", counts "9999 / 9999", times "9999ms / 9999ms", a loss of "100%". Never
  // below `base_x`. Fonts run wider than the one the widths were drawn for, and a figure cut to
  // "54 / ..." is no figure.
  int FittingBaseX(const int widths_du[], int base_x) const;

 protected:
  bool viewportEvent(QEvent* event) override;
  // Ctrl+C is the window's Copy, of the whole table: the view's own copy of one cell is
  // passed over, so that the window's shortcut takes the key. Shift+F10 asks for the context
  // menu, as the Menu key does.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Pixels a cell needs to show `text` whole (no icon: the usual values are figures).
  int CellWidth(const QString& text) const;
};

}  // namespace zl
