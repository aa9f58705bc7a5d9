/*
 * Passes the row calls on to rows_, which has a mutex of its own, and keeps the column widths
 * under widths_mu_. A change takes the call lock first and the inner mutex second. Reads take the
 * inner mutex alone, so they do not wait for whoever holds the call lock.
 */
#include "core/memory_result_list.h"

namespace zl {

int MemoryResultList::RowCount() { return rows_.Count(); }

std::optional<ListedRow> MemoryResultList::RowAt(int row) { return rows_.Row(row); }

int MemoryResultList::AppendRow(const ListedRow& row) {
  HoldCallLock hold(lock_);
  return rows_.Append(row);
}

void MemoryResultList::SetRow(int row, const ListedRow& value) {
  HoldCallLock hold(lock_);
  rows_.Set(row, value);
}

void MemoryResultList::DeleteRow(int row) {
  HoldCallLock hold(lock_);
  rows_.Erase(row);
}

void MemoryResultList::DeleteAllRows() {
  HoldCallLock hold(lock_);
  rows_.Clear();
}

int MemoryResultList::ColumnWidth(int column) {
  std::lock_guard lock(widths_mu_);
  return ValidColumn(column) ? widths_[static_cast<size_t>(column)] : 0;
}

void MemoryResultList::SetColumnWidth(int column, int pixels) {
  HoldCallLock hold(lock_);
  std::lock_guard lock(widths_mu_);
  if (ValidColumn(column)) widths_[static_cast<size_t>(column)] = pixels;
}

}  // namespace zl
