#include "core/memory_result_list.h"

#include "platform/utf8_text.h"

namespace zl {
namespace {

// Characters that a cell holds.
constexpr size_t kCellLimit = 259;

}  // namespace

int MemoryResultList::RowCount() {
  HoldCallLock hold(lock_);
  return static_cast<int>(rows_.size());
}

std::string MemoryResultList::CellText(int row, int column) {
  HoldCallLock hold(lock_);
  if (!Valid(row) || !ValidColumn(column)) return {};
  return rows_[row].cells[column];
}

void MemoryResultList::SetCellText(int row, int column, const std::string& text) {
  HoldCallLock hold(lock_);
  if (!Valid(row) || !ValidColumn(column)) return;
  rows_[row].cells[column] = CutUtf8(text, kCellLimit);
}

int MemoryResultList::AppendRow(const std::string& first_cell, int image) {
  HoldCallLock hold(lock_);
  ListRow row;
  row.cells[kColHostName] = CutUtf8(first_cell, kCellLimit);
  row.image = image;
  rows_.push_back(std::move(row));
  return static_cast<int>(rows_.size()) - 1;
}

int MemoryResultList::Image(int row) {
  HoldCallLock hold(lock_);
  return Valid(row) ? rows_[row].image : kNoImage;
}

uint32_t MemoryResultList::ItemData(int row) {
  HoldCallLock hold(lock_);
  return Valid(row) ? rows_[row].data : 0;
}

void MemoryResultList::SetImageAndData(int row, int image, uint32_t data) {
  HoldCallLock hold(lock_);
  if (!Valid(row)) return;
  rows_[row].image = image;
  rows_[row].data = data;
}

RowFigures MemoryResultList::Figures(int row) {
  HoldCallLock hold(lock_);
  return Valid(row) ? rows_[row].figures : RowFigures{};
}

void MemoryResultList::SetFigures(int row, const RowFigures& figures) {
  HoldCallLock hold(lock_);
  if (Valid(row)) rows_[row].figures = figures;
}

void MemoryResultList::DeleteRow(int row) {
  HoldCallLock hold(lock_);
  if (Valid(row)) rows_.erase(rows_.begin() + row);
}

void MemoryResultList::DeleteAllRows() {
  HoldCallLock hold(lock_);
  rows_.clear();
}

int MemoryResultList::ColumnWidth(int column) {
  HoldCallLock hold(lock_);
  return ValidColumn(column) ? widths_[column] : 0;
}

void MemoryResultList::SetColumnWidth(int column, int pixels) {
  HoldCallLock hold(lock_);
  if (ValidColumn(column)) widths_[column] = pixels;
}

std::vector<ListRow> MemoryResultList::Rows() {
  HoldCallLock hold(lock_);
  return rows_;
}

}  // namespace zl
