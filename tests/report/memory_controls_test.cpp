// The headless report's in-memory list and drop-down hold what the window's hold: at most 259
// characters of a text, never part of one.
#include <gtest/gtest.h>

#include <string>

#include "report/memory_host_combo.h"
#include "report/memory_result_list.h"
#include "report/window_lock.h"
#include "support/text_limit_cases.h"

namespace zl {
namespace {

using test::kTextLimitCases;
using test::TextLimitCase;

TEST(MemoryControlsTest, ListCellsHoldAtMost259WholeCharacters) {
  WindowLock window;
  MemoryResultList list(window);
  for (const TextLimitCase& c : kTextLimitCases) {
    SCOPED_TRACE(c.what);
    list.DeleteAllRows();
    const int row = list.AppendRow(c.text, 0);
    list.SetCellText(row, kColAddress, c.text);
    EXPECT_EQ(list.CellText(row, kColHostName), c.kept);
    EXPECT_EQ(list.CellText(row, kColAddress), c.kept);
  }
}

TEST(MemoryControlsTest, DropDownHoldsAtMost259WholeCharacters) {
  WindowLock window;
  MemoryHostCombo combo(window);
  for (const TextLimitCase& c : kTextLimitCases) {
    SCOPED_TRACE(c.what);
    combo.Reset();
    combo.Add(c.text, 0);
    combo.Insert(0, c.text, 0);
    EXPECT_EQ(combo.Entry(0).text, c.kept);
    EXPECT_EQ(combo.Entry(1).text, c.kept);
    combo.SetEditText(c.text);
    EXPECT_EQ(combo.EditText(), c.kept);
  }
}

}  // namespace
}  // namespace zl
