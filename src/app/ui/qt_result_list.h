// The result list on its tree widget: the rows are kept as values (core/result_rows.h), read
// from any thread without a call onto the window's thread; each change runs on the widget's
// thread, where the rows change and the tree is fed their cells (core/row_cells.h) and icons in
// the same step. The tree is a view: nothing reads a row back from it.
#pragma once

#include <QTreeWidget>
#include <vector>

#include "core/result_list.h"
#include "core/result_rows.h"

namespace zl {

class QtResultList : public ResultList {
 public:
  QtResultList(QTreeWidget* tree, std::vector<QIcon> images);
  int RowCount() override;
  std::optional<ListedRow> RowAt(int row) override;
  int AppendRow(const ListedRow& row) override;
  void SetRow(int row, const ListedRow& value) override;
  void DeleteRow(int row) override;
  void DeleteAllRows() override;
  int ColumnWidth(int column) override;
  void SetColumnWidth(int column, int pixels) override;

  // The rating an item shows as its icon, for those that look at the tree.
  static constexpr int kImageRole = Qt::UserRole;

 private:
  // Writes the row's cells and icon into the item, each only where it changed.
  void Show(QTreeWidgetItem* item, const ListedRow& row);
  QTreeWidget* tree_;
  std::vector<QIcon> images_;
  ResultRows rows_;
};

// Text between the program's 8-bit strings and Qt.
QString ToQt(const std::string& s);
std::string FromQt(const QString& s);

}  // namespace zl
