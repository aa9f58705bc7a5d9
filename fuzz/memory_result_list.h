// The result list in memory for the fuzz targets: rows of eight cells, images and column widths,
// each cell read back as a list view's would be, at most 259 characters.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/result_list.h"
#include "platform/utf8_text.h"

namespace zl::fuzz {

// A row or column out of range is harmless here: reads give an empty or default value and writes
// do nothing, so callers get no error from a stale index.
class MemoryResultList : public ResultList {
 public:
  struct Row {
    std::array<std::string, kResultColumns> cells;
    int image = kNoImage;
    uint32_t data = 0;
    RowFigures figures;
  };

  int RowCount() override { return static_cast<int>(rows.size()); }
  std::string CellText(int row, int column) override {
    // The cut is made on reading only; the row keeps the whole text, which code that looks at rows
    // directly will see.
    return ValidRow(row) && ValidColumn(column) ? CutUtf8(rows[row].cells[column], 259)
                                                : std::string();
  }
  void SetCellText(int row, int column, const std::string& text) override {
    if (ValidRow(row) && ValidColumn(column)) rows[row].cells[column] = text;
  }
  // The image is stored as given. The other cells start empty and the data at 0, until SetCellText
  // and SetImageAndData fill them through the returned index.
  int AppendRow(const std::string& first_cell, int image) override {
    Row row;
    row.cells[kColHostName] = first_cell;
    row.image = image;
    rows.push_back(row);
    return RowCount() - 1;
  }
  int Image(int row) override { return ValidRow(row) ? rows[row].image : kNoImage; }
  uint32_t ItemData(int row) override { return ValidRow(row) ? rows[row].data : 0; }
  void SetImageAndData(int row, int image, uint32_t data) override {
    if (!ValidRow(row)) return;
    rows[row].image = image;
    rows[row].data = data;
  }
  RowFigures Figures(int row) override { return ValidRow(row) ? rows[row].figures : RowFigures{}; }
  void SetFigures(int row, const RowFigures& figures) override {
    if (ValidRow(row)) rows[row].figures = figures;
  }
  void DeleteRow(int row) override {
    // Later rows move up by one with their image, data and figures: after row 1 goes, the old row
    // 2 answers as row 1.
    if (ValidRow(row)) rows.erase(rows.begin() + row);
  }
  // Column widths outlive the rows.
  void DeleteAllRows() override { rows.clear(); }
  int ColumnWidth(int column) override { return ValidColumn(column) ? widths[column] : 0; }
  void SetColumnWidth(int column, int pixels) override {
    if (ValidColumn(column)) widths[column] = pixels;
  }

  std::vector<Row> rows;
  std::array<int, kResultColumns> widths{};

 private:
  // The negative test matters because the index is converted to an unsigned one when it reaches
  // the vector.
  bool ValidRow(int row) const { return row >= 0 && row < static_cast<int>(rows.size()); }
  static bool ValidColumn(int column) { return column >= 0 && column < kResultColumns; }
};

}  // namespace zl::fuzz
