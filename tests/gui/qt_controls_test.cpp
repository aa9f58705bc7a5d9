// The window's list and drop-down as the logic reads them: at most 259 characters of a text,
// never part of one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTreeWidget>
#include <string>

#include "app/ui/qt_host_combo.h"
#include "app/ui/qt_result_list.h"

namespace zl {
namespace {

const std::string kE = "\xc3\xa9";  // é, 2 bytes

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct LimitCase {
  const char* what;
  std::string text;
  std::string read;
};
const LimitCase kLimitCases[] = {
    {"a 2-byte character as the 259th", std::string(258, 'a') + kE + "b",
     std::string(258, 'a') + kE},
    {"259 characters in 518 bytes", Repeat(kE, 300), Repeat(kE, 259)},
    {"a character beyond the first plane counts one", Repeat("\xf0\x9f\x98\x80", 260),
     Repeat("\xf0\x9f\x98\x80", 259)},
};

TEST(QtControlsTest, ListCellsReadAtMost259WholeCharacters) {
  QTreeWidget tree;
  tree.setColumnCount(kResultColumns);
  QtResultList list(&tree, {});
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.what);
    list.DeleteAllRows();
    const int row = list.AppendRow(c.text, 0);
    list.SetCellText(row, 1, c.text);
    EXPECT_EQ(list.CellText(row, 0), c.read);
    EXPECT_EQ(list.CellText(row, 1), c.read);
  }
}

TEST(QtControlsTest, DropDownTextReadsAtMost259WholeCharacters) {
  QComboBox box;
  box.setEditable(true);
  QtHostCombo combo(&box);
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.what);
    box.setEditText(QString::fromStdString(c.text));
    EXPECT_EQ(combo.EditText(), c.read);
  }
}

}  // namespace
}  // namespace zl
