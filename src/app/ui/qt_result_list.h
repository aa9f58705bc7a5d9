// The result list on its tree widget, callable from any thread: each call is carried out on the
// widget's thread. The image index is the rating; item data is a 32-bit number.
#pragma once

#include <QTreeWidget>
#include <vector>

#include "core/result_list.h"

namespace zl {

class QtResultList : public ResultList {
 public:
  QtResultList(QTreeWidget* tree, std::vector<QIcon> images);
  int RowCount() override;
  std::string CellText(int row, int column) override;
  void SetCellText(int row, int column, const std::string& text) override;
  int AppendRow(const std::string& first_cell, int image) override;
  int Image(int row) override;
  uint32_t ItemData(int row) override;
  void SetImageAndData(int row, int image, uint32_t data) override;
  RowFigures Figures(int row) override;
  void SetFigures(int row, const RowFigures& figures) override;
  void DeleteRow(int row) override;
  void DeleteAllRows() override;
  int ColumnWidth(int column) override;
  void SetColumnWidth(int column, int pixels) override;

  static constexpr int kImageRole = Qt::UserRole;
  static constexpr int kDataRole = Qt::UserRole + 1;
  static constexpr int kFiguresRole = Qt::UserRole + 2;

 private:
  QTreeWidgetItem* Item(int row) const;
  void SetImage(QTreeWidgetItem* item, int image);
  QTreeWidget* tree_;
  std::vector<QIcon> images_;
};

// Text between the program's 8-bit strings and Qt.
QString ToQt(const std::string& s);
std::string FromQt(const QString& s);

}  // namespace zl
