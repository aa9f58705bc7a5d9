/*
 * Makes all of a row's texts from one RowAt copy and returns the one asked for.
 */
#include "core/result_list.h"

namespace zl {

std::string ResultList::CellText(int row, int column) {
  if (column < 0 || column >= kResultColumns) return {};
  const std::optional<ListedRow> listed = RowAt(row);
  return listed ? RowCells(*listed)[static_cast<size_t>(column)] : std::string();
}

}  // namespace zl
