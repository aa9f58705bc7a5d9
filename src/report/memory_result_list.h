// The result list without a screen: rows of eight cells, an image and item data, kept in
// memory. Every call is made under the headless window's lock, which is its window thread.
#pragma once

#include <array>
#include <vector>

#include "core/result_list.h"

namespace zl {

struct ListRow {
  std::array<std::string, kResultColumns> cells;
  int image = kNoImage;
  uint32_t data = 0;
};

class MemoryResultList : public ResultList {
 public:
  int RowCount() override { return static_cast<int>(rows_.size()); }
  std::string CellText(int row, int column) override;
  void SetCellText(int row, int column, const std::string& text) override;
  int AppendRow(const std::string& first_cell, int image) override;
  int Image(int row) override;
  uint32_t ItemData(int row) override;
  void SetImageAndData(int row, int image, uint32_t data) override;
  void DeleteRow(int row) override;
  void DeleteAllRows() override { rows_.clear(); }
  int ColumnWidth(int column) override;
  void SetColumnWidth(int column, int pixels) override;

  const std::vector<ListRow>& Rows() const { return rows_; }

 private:
  bool Valid(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
  static bool ValidColumn(int column) { return column >= 0 && column < kResultColumns; }

  std::vector<ListRow> rows_;
  std::array<int, kResultColumns> widths_{};
};

}  // namespace zl
