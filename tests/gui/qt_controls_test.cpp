// The window's list and drop-down keep the rules that the in-memory ones are tested against:
// the same tables, run on the Qt controls.
#include <gtest/gtest.h>

#include <QChar>
#include <QComboBox>
#include <QCoreApplication>
#include <QTreeWidget>
#include <chrono>
#include <future>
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

// The polling engine and the Link Test read rows on their own threads while the window's thread
// is busy: a read never waits for it. Here the window's thread serves no events while a worker
// reads and the tree is fed a change; a read that went through the window's thread would wait
// for ever (it is let through after the bound, so the test ends either way).
TEST(QtControlsTest, RowsAreReadWithoutTheWindowsThreadAndTheTreeShowsTheirCells) {
  QTreeWidget tree;
  tree.setColumnCount(kResultColumns);
  QtResultList list(&tree, {});
  ListedRow row;
  row.kind = RowKind::kHop;
  row.host_name = "game.example";
  row.address = "203.0.113.9";
  row.hop = 3;
  row.rating = 4;
  list.AppendRow(row);
  row.polls = {14, 15, 20, 31, 360, {}, {}};
  row.average_ms = 25;
  list.SetRow(0, row);

  std::future<ListedRow> read = std::async(
      std::launch::async, [&] { return list.RowCount() == 1 ? list.Row(0) : ListedRow{}; });
  const bool without_the_window =
      read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  while (read.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(without_the_window);
  EXPECT_EQ(read.get(), row);

  // The tree shows the row's cells and its rating, and nothing else holds them.
  QTreeWidgetItem* item = tree.topLevelItem(0);
  ASSERT_NE(item, nullptr);
  const RowTexts cells = RowCells(row);
  for (int c = 0; c < kResultColumns; ++c)
    EXPECT_EQ(item->text(c).toStdString(), cells[static_cast<size_t>(c)]) << c;
  EXPECT_EQ(item->text(kColPackets), "14 / 15");
  EXPECT_EQ(item->data(0, QtResultList::kImageRole).toInt(), 4);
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
