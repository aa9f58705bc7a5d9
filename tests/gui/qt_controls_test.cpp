// The window's list and drop-down as the logic reads them: at most 259 characters of a text,
// never part of one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTreeWidget>
#include <string>

#include "app/ui/qt_host_combo.h"
#include "app/ui/qt_result_list.h"
#include "support/text_limit_cases.h"

namespace zl {
namespace {

using test::kTextLimitCases;
using test::TextLimitCase;

TEST(QtControlsTest, ListCellsReadAtMost259WholeCharacters) {
  QTreeWidget tree;
  tree.setColumnCount(kResultColumns);
  QtResultList list(&tree, {});
  for (const TextLimitCase& c : kTextLimitCases) {
    SCOPED_TRACE(c.what);
    list.DeleteAllRows();
    const int row = list.AppendRow(c.text, 0);
    list.SetCellText(row, kColAddress, c.text);
    EXPECT_EQ(list.CellText(row, kColHostName), c.kept);
    EXPECT_EQ(list.CellText(row, kColAddress), c.kept);
  }
}

TEST(QtControlsTest, DropDownTextReadsAtMost259WholeCharacters) {
  QComboBox box;
  box.setEditable(true);
  QtHostCombo combo(&box);
  for (const TextLimitCase& c : kTextLimitCases) {
    SCOPED_TRACE(c.what);
    box.setEditText(QString::fromStdString(c.text));
    EXPECT_EQ(combo.EditText(), c.kept);
  }
}

}  // namespace
}  // namespace zl
