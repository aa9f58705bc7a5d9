// The rows a Link Test lists, its own: the server's row, then the hops. Each change is made
// inside the observer's RunOnWindowThread and told to it there (LinkTestObserver::ListRows),
// so a window mirrors the rows, figures and all, in the order they changed. Reads take the
// rows' own lock and never wait for the observer.
#pragma once

#include <optional>

#include "core/memory_result_list.h"
#include "core/result_list.h"
#include "linktest/link_test_observer.h"

namespace zl {

class LinkTestRows : public ResultList {
 public:
  explicit LinkTestRows(LinkTestObserver& observer) : observer_(observer) {}

  int RowCount() override { return rows_.RowCount(); }
  std::optional<ListedRow> RowAt(int row) override { return rows_.RowAt(row); }
  int AppendRow(const ListedRow& row) override;
  void SetRow(int row, const ListedRow& value) override;
  void DeleteRow(int row) override;
  // Told even when there is nothing to delete: the observer's list starts the test empty.
  void DeleteAllRows() override;
  // The test lays out no columns: its report has widths of its own.
  int ColumnWidth(int column) override { return rows_.ColumnWidth(column); }
  void SetColumnWidth(int column, int pixels) override { rows_.SetColumnWidth(column, pixels); }

  std::vector<ListedRow> Rows() { return rows_.Rows(); }

 private:
  LinkTestObserver& observer_;
  MemoryResultList rows_;
};

// Makes the change in `list`, as an observer that mirrors the test's rows does.
void ApplyRowChange(const LinkTestRowChange& change, ResultList& list);

}  // namespace zl
