#include <gtest/gtest.h>

#include <string>

#include "report/memory_host_combo.h"
#include "report/memory_result_list.h"
#include "report/window_lock.h"

namespace zl {
namespace {

const std::string kE = "\xc3\xa9";  // é, 2 bytes

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Texts longer than the 259 characters that a list cell or the drop-down holds, with the cut
// falling inside a character if it counted bytes.
struct LimitCase {
  const char* what;
  std::string text;
  std::string kept;
};
const LimitCase kLimitCases[] = {
    {"a 2-byte character as the 259th", std::string(258, 'a') + kE + "b",
     std::string(258, 'a') + kE},
    {"259 characters in 518 bytes", Repeat(kE, 300), Repeat(kE, 259)},
    {"short enough in characters", Repeat(kE, 200), Repeat(kE, 200)},
};

TEST(MemoryControlsTest, ListCellsHoldAtMost259WholeCharacters) {
  WindowLock window;
  MemoryResultList list(window);
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.what);
    list.DeleteAllRows();
    const int row = list.AppendRow(c.text, 0);
    list.SetCellText(row, 1, c.text);
    EXPECT_EQ(list.CellText(row, 0), c.kept);
    EXPECT_EQ(list.CellText(row, 1), c.kept);
  }
}

TEST(MemoryControlsTest, DropDownHoldsAtMost259WholeCharacters) {
  WindowLock window;
  MemoryHostCombo combo(window);
  for (const LimitCase& c : kLimitCases) {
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
