// The result list as the logic sees it: its rows as values (core/listed_row.h) and its columns'
// widths. The rows are read from any thread without waiting for the window; each change is one
// step on the window's thread, after which the window shows it. The main window implements it on
// its list view; everything without a window uses MemoryResultList (memory_result_list.h), whose
// header writes down the rules both keep.
#pragma once

#include <optional>
#include <string>

#include "core/listed_row.h"
#include "core/result_columns.h"
#include "core/row_cells.h"

namespace zl {

class ResultList {
 public:
  virtual ~ResultList() = default;
  virtual int RowCount() = 0;
  // The row's values; none outside the list.
  virtual std::optional<ListedRow> RowAt(int row) = 0;
  // The same, a row outside the list read as ListedRow{}.
  ListedRow Row(int row) { return RowAt(row).value_or(ListedRow{}); }
  // Appends the row; returns its index.
  virtual int AppendRow(const ListedRow& row) = 0;
  // Replaces the row's values; nothing outside the list.
  virtual void SetRow(int row, const ListedRow& value) = 0;
  virtual void DeleteRow(int row) = 0;
  virtual void DeleteAllRows() = 0;
  virtual int ColumnWidth(int column) = 0;  // pixels
  virtual void SetColumnWidth(int column, int pixels) = 0;

  // The text a cell shows (RowCells), for what shows or copies the list as text; empty outside
  // the list. Never a source of figures: those are in Row.
  std::string CellText(int row, int column);
};

}  // namespace zl
