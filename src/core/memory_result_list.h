// The result list in memory, for every user that has no window: the headless report, the fuzz
// targets and the tests' window. It keeps the rules of the window's list, which a window test
// checks against the same table of cases:
//
// - A row has eight cells; a cell holds at most 259 characters, cut at a character's end (a
//   stray byte counts as one character).
// - AppendRow gives the new row its first cell and image, empty other cells and item data 0.
// - A row or column outside the list: its cell reads empty, its image kNoImage, its item data
//   0, its width 0; a change or deletion of it does nothing.
// - Column widths start at 0 (the window's at its header's widths).
//
// With a CallLock, every call (also Rows) runs under it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/call_lock.h"
#include "core/result_list.h"

namespace zl {

struct ListRow {
  std::array<std::string, kResultColumns> cells;
  int image = kNoImage;
  uint32_t data = 0;
  RowFigures figures;
};

class MemoryResultList : public ResultList {
 public:
  explicit MemoryResultList(CallLock* lock = nullptr) : lock_(lock) {}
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

  CallLock* const lock_;
  std::vector<ListRow> rows_;
  std::array<int, kResultColumns> widths_{};
};

}  // namespace zl
