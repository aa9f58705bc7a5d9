// The window's list and drop-down keep the rules that the in-memory ones are tested against:
// the same tables, run on the Qt controls.
#include <gtest/gtest.h>

#include <QChar>
#include <QComboBox>
#include <QTreeWidget>
#include <string>

#include "app/ui/qt_host_combo.h"
#include "app/ui/qt_result_list.h"
#include "core/case_folding.h"
#include "support/control_rules.h"

namespace zl {
namespace {

TEST(QtControlsTest, ListKeepsTheRules) {
  QTreeWidget tree;
  tree.setColumnCount(kResultColumns);
  QtResultList list(&tree, {});
  test::ExpectResultListRules(list);
}

TEST(QtControlsTest, DropDownKeepsTheRules) {
  QComboBox box;
  box.setEditable(true);
  box.setInsertPolicy(QComboBox::NoInsert);
  QtHostCombo combo(&box);
  test::ExpectDropDownRules(combo, [&](const std::string& text) {
    box.setCurrentIndex(-1);
    box.setEditText(ToQt(text));
  });
}

// The drop-down's search compares code points folded by Qt; the in-memory one folds by a table
// made from Qt's. A Qt with a newer Unicode fails here: scripts/case-folding-table.sh remakes it.
TEST(QtControlsTest, FoldingIsQtsForEveryCodePoint) {
  int differ = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (FoldCase(c) == QChar::toCaseFolded(c)) continue;
    if (++differ <= 10)
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << ": ours "
                    << static_cast<uint32_t>(FoldCase(c)) << ", Qt's "
                    << static_cast<uint32_t>(QChar::toCaseFolded(c));
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace zl
