// The result list in memory, for every user that has no window: the headless report, the fuzz
// targets and the tests' window. It keeps the rules of the window's list, which a window test
// checks against the same table of cases:
//
// - A row's cells are made from its values (core/row_cells.h); a cell holds at most 259
//   characters, cut at a character's end (a stray byte counts as one character).
// - A row or column outside the list: its cell reads empty, its row none, its width 0; a change
//   or deletion of it does nothing.
// - Column widths start at 0 (the window's at its header's widths).
//
// With a CallLock, every change runs under it; reads take the rows' own lock alone.
#pragma once

#include <array>
#include <vector>

#include "core/call_lock.h"
#include "core/result_list.h"
#include "core/result_rows.h"

namespace zl {

class MemoryResultList : public ResultList {
 public:
  explicit MemoryResultList(CallLock* lock = nullptr) : lock_(lock) {}
  int RowCount() override;
  std::optional<ListedRow> RowAt(int row) override;
  int AppendRow(const ListedRow& row) override;
  void SetRow(int row, const ListedRow& value) override;
  void DeleteRow(int row) override;
  void DeleteAllRows() override;
  int ColumnWidth(int column) override;
  void SetColumnWidth(int column, int pixels) override;

  std::vector<ListedRow> Rows() { return rows_.All(); }

 private:
  static bool ValidColumn(int column) { return column >= 0 && column < kResultColumns; }

  CallLock* const lock_;
  ResultRows rows_;
  std::mutex widths_mu_;  // guards widths_
  std::array<int, kResultColumns> widths_{};
};

}  // namespace zl
