/*
 * Guards a vector of rows with one mutex, held for the whole of each call. Reads return copies, so
 * a later change cannot reach what a caller holds. An index taken from Count may be out of date by
 * the next call, which is why Row, Set and Erase check it under the lock.
 */
#include "core/result_rows.h"

#include <utility>

namespace zl {

int ResultRows::Count() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(rows_.size());
}

std::optional<ListedRow> ResultRows::Row(int row) const {
  std::lock_guard lock(mu_);
  if (!Valid(row)) return std::nullopt;
  return rows_[static_cast<size_t>(row)];
}

std::vector<ListedRow> ResultRows::All() const {
  std::lock_guard lock(mu_);
  return rows_;
}

int ResultRows::Append(ListedRow row) {
  std::lock_guard lock(mu_);
  rows_.push_back(std::move(row));
  return static_cast<int>(rows_.size()) - 1;
}

bool ResultRows::Set(int row, ListedRow value) {
  std::lock_guard lock(mu_);
  if (!Valid(row)) return false;
  rows_[static_cast<size_t>(row)] = std::move(value);
  return true;
}

bool ResultRows::Erase(int row) {
  std::lock_guard lock(mu_);
  if (!Valid(row)) return false;
  rows_.erase(rows_.begin() + row);
  return true;
}

void ResultRows::Clear() {
  std::lock_guard lock(mu_);
  rows_.clear();
}

}  // namespace zl
