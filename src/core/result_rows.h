// The rows of the result list as values, the one copy the program keeps of them: a list of
// ListedRow that any thread may read at any time (each read is a copy taken under the rows' own
// lock, never a wait for the window), changed by the list that owns it, one change at a time.
// MemoryResultList and the window's list keep their rows here; the window's tree is fed from it.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "core/listed_row.h"

namespace zl {

class ResultRows {
 public:
  int Count() const;
  // The row; none outside the list.
  std::optional<ListedRow> Row(int row) const;
  std::vector<ListedRow> All() const;

  // Returns the new row's index.
  int Append(ListedRow row);
  // False (and nothing changed) outside the list.
  bool Set(int row, ListedRow value);
  bool Erase(int row);
  void Clear();

 private:
  bool Valid(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }

  mutable std::mutex mu_;  // guards rows_
  std::vector<ListedRow> rows_;
};

}  // namespace zl
