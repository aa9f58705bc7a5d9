// The result list without a screen: rows of eight cells, an image and item data, kept in
// memory. Each call is one step on the headless window's thread (under its lock), as the
// window's list makes every call of a worker one call on the window's thread.
#pragma once

#include <array>
#include <vector>

#include "core/result_list.h"
#include "report/window_lock.h"

namespace zl {

struct ListRow {
  std::array<std::string, kResultColumns> cells;
  int image = kNoImage;
  uint32_t data = 0;
  RowFigures figures;
};

class MemoryResultList : public ResultList {
 public:
  explicit MemoryResultList(WindowLock& window) : window_(window) {}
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

  std::vector<ListRow> Rows();

 private:
  bool Valid(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
  static bool ValidColumn(int column) { return column >= 0 && column < kResultColumns; }

  WindowLock& window_;
  std::vector<ListRow> rows_;
  std::array<int, kResultColumns> widths_{};
};

}  // namespace zl
