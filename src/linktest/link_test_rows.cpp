/*
 * Carries out each row change as one step of the observer: the rows change first and the observer
 * is told next, so reading them back from ListRows shows the change already made.
 */
#include "linktest/link_test_rows.h"

namespace zl {

using Kind = LinkTestRowChange::Kind;

int LinkTestRows::AppendRow(const ListedRow& row) {
  int index = 0;
  observer_.RunOnWindowThread([&] {
    index = rows_.AppendRow(row);
    observer_.ListRows({Kind::kAppended, index, row});
  });
  return index;
}

void LinkTestRows::SetRow(int row, const ListedRow& value) {
  observer_.RunOnWindowThread([&] {
    // Checked inside the step; a missing row is neither changed nor reported, which keeps a mirror
    // in line.
    if (!rows_.RowAt(row)) return;
    rows_.SetRow(row, value);
    observer_.ListRows({Kind::kSet, row, value});
  });
}

void LinkTestRows::DeleteRow(int row) {
  observer_.RunOnWindowThread([&] {
    if (!rows_.RowAt(row)) return;
    rows_.DeleteRow(row);
    observer_.ListRows({Kind::kDeleted, row, {}});
  });
}

void LinkTestRows::DeleteAllRows() {
  observer_.RunOnWindowThread([&] {
    rows_.DeleteAllRows();
    observer_.ListRows({Kind::kCleared, 0, {}});
  });
}

void ApplyRowChange(const LinkTestRowChange& change, ResultList& list) {
  switch (change.kind) {
    case Kind::kCleared:
      list.DeleteAllRows();
      break;
    // change.row is not used: the list picks the index, which matches only if the earlier changes
    // were applied in order.
    case Kind::kAppended:
      list.AppendRow(change.value);
      break;
    case Kind::kSet:
      list.SetRow(change.row, change.value);
      break;
    case Kind::kDeleted:
      list.DeleteRow(change.row);
      break;
  }
}

}  // namespace zl
