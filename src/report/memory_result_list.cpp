/*
 * Holds the result list's rows and column widths in memory, each call taking the window lock
 * before it looks at them. Rows are addressed by position, so a caller that reads and then writes
 * in separate calls needs the lock across both if rows may be deleted in between. A row or column
 * that fails its check is ignored on writing and gives an empty or default value on reading.
 */
#include "report/memory_result_list.h"

#include "platform/utf8_text.h"

namespace zl {
namespace {

// A cell holds what a list view's cell would: at most 259 characters.
constexpr size_t kCellLimit = 259;

}  // namespace

std::string MemoryResultList::CellText(int row, int column) {
  OnWindowThread on(window_);
  if (!Valid(row) || !ValidColumn(column)) return {};
  return rows_[row].cells[column];
}

void MemoryResultList::SetCellText(int row, int column, const std::string& text) {
  OnWindowThread on(window_);
  if (!Valid(row) || !ValidColumn(column)) return;
  rows_[row].cells[column] = CutUtf8(text, kCellLimit);
}

int MemoryResultList::AppendRow(const std::string& first_cell, int image) {
  OnWindowThread on(window_);
  ListRow row;
  row.cells[kColHostName] = CutUtf8(first_cell, kCellLimit);
  row.image = image;
  rows_.push_back(std::move(row));
  return static_cast<int>(rows_.size()) - 1;
}

int MemoryResultList::Image(int row) {
  OnWindowThread on(window_);
  return Valid(row) ? rows_[row].image : kNoImage;
}

uint32_t MemoryResultList::ItemData(int row) {
  OnWindowThread on(window_);
  return Valid(row) ? rows_[row].data : 0;
}

void MemoryResultList::SetImageAndData(int row, int image, uint32_t data) {
  OnWindowThread on(window_);
  if (!Valid(row)) return;
  rows_[row].image = image;
  rows_[row].data = data;
}

RowFigures MemoryResultList::Figures(int row) {
  OnWindowThread on(window_);
  return Valid(row) ? rows_[row].figures : RowFigures{};
}

void MemoryResultList::SetFigures(int row, const RowFigures& figures) {
  OnWindowThread on(window_);
  if (Valid(row)) rows_[row].figures = figures;
}

void MemoryResultList::DeleteRow(int row) {
  OnWindowThread on(window_);
  // Later rows move up by one: once row 1 goes, the former row 2 is row 1, so an index kept from
  // before is stale.
  if (Valid(row)) rows_.erase(rows_.begin() + row);
}

int MemoryResultList::ColumnWidth(int column) {
  OnWindowThread on(window_);
  return ValidColumn(column) ? widths_[column] : 0;
}

void MemoryResultList::SetColumnWidth(int column, int pixels) {
  OnWindowThread on(window_);
  if (ValidColumn(column)) widths_[column] = pixels;
}

int MemoryResultList::RowCount() {
  OnWindowThread on(window_);
  return static_cast<int>(rows_.size());
}

void MemoryResultList::DeleteAllRows() {
  OnWindowThread on(window_);
  // The column widths outlive the rows.
  rows_.clear();
}

std::vector<ListRow> MemoryResultList::Rows() {
  OnWindowThread on(window_);
  // The copy is made under the lock, so its rows belong to one moment and later changes do not
  // reach it.
  return rows_;
}

}  // namespace zl
