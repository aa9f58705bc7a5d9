// The result lists' context menu on the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include "core/command_ids.h"
#include "hostinfo/host_menu_text.h"
#include "hostinfo/ui/host_menu.h"

namespace zl {
namespace {

// Checks which entries the context menu gets for each kind of owner window, and what the call that
// shows it hands back. The first tests read the built menu's actions without opening it. The
// ShowHostMenuTest ones run a real popup: WhenMenuShows arms a timer first, then ShowHostMenu
// blocks while that timer finds the popup and sends it a key or closes it. The returned row, host_
// and chosen_ then tell what was picked, and menus_shown_ whether a popup came up.
struct MenuCase {
  bool main_window;  // the owner has no parent
  bool polling_on;
  std::vector<std::pair<QString, int>> items;
};

class BuildHostMenuTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(BuildHostMenuTest, OffersTheItemsOfItsWindow) {
  QWidget main_window;
  // Declared after its parent so that it is destroyed first and leaves the parent's child list;
  // the other way round the parent would delete an object on the stack.
  QWidget results_dialog(&main_window, Qt::Dialog);
  const MenuCase& c = GetParam();
  auto menu =
      BuildHostMenu(c.main_window ? &main_window : &results_dialog, "192.0.2.9", c.polling_on);
  std::vector<std::pair<QString, int>> items;
  for (const QAction* action : menu->actions())
    items.emplace_back(action->text(), action->data().toInt());
  EXPECT_EQ(items, c.items);
}

// Polling turns the first entry from Poll into Stop Polling, both under 1102. The dialog's case
// has polling on as well and still expects the Who is entry alone.
INSTANTIATE_TEST_SUITE_P(
    Windows, BuildHostMenuTest,
    ::testing::Values(MenuCase{true, false, {{"&Poll...", 1102}, {"&Who is 192.0.2.9 ?", 1101}}},
                      MenuCase{
                          true, true, {{"&Stop Polling...", 1102}, {"&Who is 192.0.2.9 ?", 1101}}},
                      MenuCase{false, true, {{"&Who is 192.0.2.9 ?", 1101}}}));

TEST(HostMenuCaptionTest, AnAmpersandInAHostIsNoShortcutMarker) {
  QWidget owner;
  auto menu = BuildHostMenu(&owner, "a&b.example", false);
  // Qt writes a literal ampersand as &&, so the leading & stays the one shortcut marker.
  EXPECT_EQ(menu->actions().back()->text(), "&Who is a&&b.example ?");
}

class ShowHostMenuTest : public ::testing::Test {
 protected:
  ShowHostMenuTest() {
    list_.setColumnCount(2);
    // Lets two rows be selected at once; with single selection the second setSelected would drop
    // the first.
    list_.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const auto& [name, address] :
         {std::pair{"gw.example.net", "192.0.2.1"}, std::pair{"router.example.net", "192.0.2.2"},
          std::pair{"* Unknown Host *", "192.0.2.9"}, std::pair{"host.example.org", "192.0.2.4"}}) {
      // The list owns the items. Their cells end in a space that rows_ does not have, so a host
      // read from a cell would fail the comparisons.
      new QTreeWidgetItem(&list_, {QString(name) + " ", QString(address) + " "});
      rows_.emplace_back(name, address);
    }
  }
  // The host of a row, from its values rather than its cells, as the windows' lists give it.
  RowHost HostOfRow() {
    return [this](int row) {
      if (list_.topLevelItemCount() == 0) rows_.clear();  // the test cleared the list
      if (row < 0 || row >= static_cast<int>(rows_.size())) return std::string();
      return HostTextFromRow(rows_[row].first, rows_[row].second);
    };
  }
  std::vector<std::pair<std::string, std::string>> rows_;
  // Picks the item with `command` in the menu once it pops up (none: dismisses it), counting it
  // in menus_shown_. Bounded.
  void WhenMenuShows(std::optional<CommandId> command) {
    auto* timer = new QTimer(&list_);
    // Shared with the lambda, which runs after this function has returned.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [this, timer, ticks, command] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) {
        // At 20 ms a tick this gives up after about 5 seconds without a popup.
        if (++*ticks > 250) timer->stop();
        return;
      }
      // Stopped before acting, so that a later tick cannot count the same menu twice.
      timer->stop();
      ++menus_shown_;
      if (!command) {
        menu->close();
        return;
      }
      for (QAction* action : menu->actions()) {
        if (action->data().toInt() == static_cast<int>(*command)) menu->setActiveAction(action);
      }
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(menu, &enter);
    });
    timer->start(20);
  }

  QWidget owner_;
  QTreeWidget list_;
  std::string host_ = "untouched";
  std::optional<CommandId> chosen_ = CommandId::kAbout;  // untouched
  int menus_shown_ = 0;
};

TEST_F(ShowHostMenuTest, NoRowsOrNoSelectionShowsNoMenu) {
  // A menu shown by mistake is dismissed, and counted, rather than left waiting for a pick.
  WhenMenuShows(std::nullopt);
  // Four rows, none selected. The 0 returned could also be the first row's index, so host_ and the
  // menu count have to show that nothing was picked.
  EXPECT_EQ(ShowHostMenu(&owner_, &list_, HostOfRow(), &host_, false, QPoint(10, 10), &chosen_), 0);
  EXPECT_EQ(chosen_, std::nullopt);
  EXPECT_EQ(host_, "untouched");
  list_.clear();
  WhenMenuShows(std::nullopt);
  EXPECT_EQ(ShowHostMenu(&owner_, &list_, HostOfRow(), &host_, false, QPoint(10, 10), &chosen_), 0);
  EXPECT_EQ(host_, "untouched");
  EXPECT_EQ(menus_shown_, 0);
}

TEST_F(ShowHostMenuTest, LowestSelectedRowOfANamelessHostGivesItsAddress) {
  // Selected from the bottom up, so the expected 2 cannot be just the row selected first. Row 2 is
  // the one named "* Unknown Host *", hence the address as its host.
  list_.topLevelItem(3)->setSelected(true);
  list_.topLevelItem(2)->setSelected(true);
  WhenMenuShows(CommandId::kContextWhoIs);
  EXPECT_EQ(ShowHostMenu(&owner_, &list_, HostOfRow(), &host_, false, QPoint(10, 10), &chosen_), 2);
  EXPECT_EQ(host_, "192.0.2.9");
  EXPECT_EQ(chosen_, CommandId::kContextWhoIs);
}

TEST_F(ShowHostMenuTest, PollOnTheClickedRowAndADismissedMenu) {
  list_.topLevelItem(1)->setSelected(true);
  WhenMenuShows(CommandId::kContextPoll);
  EXPECT_EQ(ShowHostMenu(&owner_, &list_, HostOfRow(), &host_, false, QPoint(10, 10), &chosen_), 1);
  EXPECT_EQ(host_, "router.example.net");
  EXPECT_EQ(chosen_, CommandId::kContextPoll);

  WhenMenuShows(std::nullopt);
  // chosen_ still holds kContextPoll from the first menu, so nullopt here shows that a dismissal
  // clears it; the row is returned all the same.
  EXPECT_EQ(ShowHostMenu(&owner_, &list_, HostOfRow(), &host_, true, QPoint(10, 10), &chosen_), 1);
  EXPECT_EQ(chosen_, std::nullopt);
  EXPECT_EQ(menus_shown_, 2);
}

}  // namespace
}  // namespace zl
