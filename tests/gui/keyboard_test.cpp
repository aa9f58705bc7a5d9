// The main window and its views from the keyboard alone, on the offscreen platform: the Tab
// order through the toolbar's buttons, the keys that run the commands (and how their tooltips
// name them), Ctrl+C in the list, and the information view's buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "core/export_list_text.h"
#include "gui/window_fixture.h"
#include "hostinfo/ui/extended_info_dialog.h"

namespace zl {
namespace {

using test::Until;

// The command buttons with their tooltips (the string table's texts) and keys.
struct ButtonKey {
  CommandId command;
  const char* tip;
  Qt::Key key;  // with Ctrl
};
constexpr ButtonKey kButtonKeys[] = {
    {CommandId::kLinkTest, "Test your link to Morvane", Qt::Key_L},
    {CommandId::kDnsLookup, "Domain name lookup", Qt::Key_D},
    {CommandId::kWhoIs, "Information about host", Qt::Key_I},
    {CommandId::kPing, "Send an echo request", Qt::Key_P},
    {CommandId::kTraceroute, "Trace route to host", Qt::Key_T},
    {CommandId::kPoll, "Repeatedly poll listed hosts", Qt::Key_R},
};

class KeyboardTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    resolver.AddHost("game.example", "game.example", {"203.0.113.9"});
    resolver.AddReverse("203.0.113.9", "game-9.example");
    echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 42}; });
  }
  // The window shown and active, as the keys of a player reach it, in the mode asked for.
  MainWindow& OpenActive(bool advanced) {
    Open();
    if (advanced) window->Command(CommandId::kAdvanced);
    QApplication::setActiveWindow(window.get());
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return *window;
  }
  // The drop-down has the keys for its edit field, which it hands them to.
  QWidget* HostField() { return window->HostDropDown(); }
  QLineEdit* HostEdit() { return window->HostDropDown()->lineEdit(); }
  QWidget* Button(CommandId command) {
    return window->Toolbar()->widgetForAction(window->ToolbarAction(command));
  }
  // What has the keyboard, by the name assistive technology reads.
  static std::string FocusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->accessibleName().toStdString() : "(none)";
  }
};

// Tab from the drop-down runs through every command button the mode shows, the logo and the
// list, and round to the Link Test and the drop-down again; Shift+Tab runs it backwards.
TEST_F(KeyboardTest, TabReachesEveryToolbarButton) {
  const struct {
    bool advanced;
    std::vector<std::string> order;  // after the drop-down, until it has the keys again
  } cases[] = {
      {false,
       {"Morvane on the web", "Test your link to Morvane", "Watch the route to host", "Host"}},
      {true,
       {"Domain name lookup", "Information about host", "Send an echo request",
        "Trace route to host", "Repeatedly poll listed hosts", "Watch the route to host",
        "Morvane on the web", "Results", "Test your link to Morvane", "Host"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.advanced ? "advanced" : "simple");
    OpenActive(c.advanced);
    // The window opens with the keys in the drop-down, for the host to be typed.
    ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == HostField(); }));
    HostField()->setFocus();
    ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == HostField(); }));
    std::vector<std::string> forward;
    for (size_t i = 0; i < c.order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      forward.push_back(FocusName());
    }
    EXPECT_EQ(forward, c.order);
    std::vector<std::string> backward;
    for (size_t i = 0; i < c.order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      backward.push_back(FocusName());
    }
    std::vector<std::string> expected(c.order.rbegin() + 1, c.order.rend());
    expected.push_back("Host");
    EXPECT_EQ(backward, expected);
    window->close();
    window.reset();
  }
}

// A window too narrow for the toolbar folds its last buttons behind "More commands": the keys
// reach that button, and Space on it unfolds the rest, which Tab then reaches.
TEST_F(KeyboardTest, TheFoldedButtonsAreReachedThroughMoreCommands) {
  OpenActive(true);
  window->resize(window->HostDropDown()->width() + 120, window->height());
  ASSERT_TRUE(Until([&] { return !Button(CommandId::kPoll)->isVisible(); }));
  auto tab_round = [&] {
    std::vector<std::string> names;
    HostField()->setFocus();
    Until([&] { return QApplication::focusWidget() == HostField(); });
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      names.push_back(FocusName());
      if (names.back() == "Host") break;
    }
    return names;
  };
  const std::vector<std::string> folded = tab_round();
  EXPECT_NE(std::find(folded.begin(), folded.end(), "More commands"), folded.end());
  EXPECT_EQ(std::find(folded.begin(), folded.end(), "Repeatedly poll listed hosts"), folded.end());
  QWidget* more = window->Toolbar()->findChild<QToolButton*>("qt_toolbar_ext_button");
  ASSERT_NE(more, nullptr);
  more->setFocus();
  ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == more; }));
  QTest::keyClick(more, Qt::Key_Space);
  ASSERT_TRUE(Until([&] { return Button(CommandId::kPoll)->isVisible(); }));
  const std::vector<std::string> unfolded = tab_round();
  EXPECT_NE(std::find(unfolded.begin(), unfolded.end(), "Repeatedly poll listed hosts"),
            unfolded.end());
}

// A command button with the keys: Space presses it, Return does nothing, as anywhere in the
// window.
TEST_F(KeyboardTest, SpacePressesAFocusedButtonAndReturnDoesNothing) {
  OpenActive(true);
  window->HostDropDown()->setEditText("game.example");
  QWidget* ping = Button(CommandId::kPing);
  ping->setFocus();
  ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == ping; }));
  QTest::keyClick(ping, Qt::Key_Return);
  QTest::keyClick(ping, Qt::Key_Enter, Qt::KeypadModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->List().RowCount(), 0);
  EXPECT_TRUE(echo.Sent().empty());
  QTest::keyClick(ping, Qt::Key_Space);
  ASSERT_TRUE(Until([&] { return window->List().RowCount() == 1; }));
  EXPECT_EQ(window->List().CellText(0, kColAddress), "203.0.113.9 ");
  EXPECT_EQ(window->StatusText(), "Ping Success");
}

// Each command's key runs it from the drop-down's text, where the player has just typed the
// host, and from the list; its tooltip names the key after its own text, while the button's
// text and accessible name stay the string table's.
TEST_F(KeyboardTest, EachCommandHasAKeyThatItsTooltipNames) {
  OpenActive(true);
  for (const ButtonKey& b : kButtonKeys) {
    SCOPED_TRACE(b.tip);
    QAction* action = window->ToolbarAction(b.command);
    EXPECT_EQ(action->toolTip(), b.tip);
    EXPECT_EQ(Button(b.command)->accessibleName(), b.tip);
    const QString key = QKeySequence(Qt::CTRL | b.key).toString(QKeySequence::NativeText);
    QWidget* button = Button(b.command);
    const QPoint centre = button->rect().center();
    QHelpEvent help(QEvent::ToolTip, centre, button->mapToGlobal(centre));
    QApplication::sendEvent(button, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("%1 (%2)").arg(b.tip, key));
    QToolTip::hideText();
    // A screen reader reads the key too, in the button's description.
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("%1 (%2)").arg(b.tip, key));

    // The key reaches the button's action, not the command itself: the commands' work is
    // theirs, tested with their buttons (Ping's below).
    QObject::disconnect(action, &QAction::triggered, window.get(), nullptr);
    int triggered = 0;
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    for (QWidget* from : {HostField(), static_cast<QWidget*>(window->ResultTree())}) {
      from->setFocus();
      ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == from; }));
      QTest::keyClick(from, b.key, Qt::ControlModifier);
    }
    EXPECT_EQ(triggered, 2);
  }
}

TEST_F(KeyboardTest, CtrlPPingsTheHostTyped) {
  OpenActive(true);
  HostField()->setFocus();
  ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == HostField(); }));
  QTest::keyClicks(HostField(), "game.example");
  QTest::keyClick(HostField(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(Until([&] { return window->List().RowCount() == 1; }));
  EXPECT_EQ(window->StatusText(), "Ping Success");
  EXPECT_EQ(window->HostDropDown()->currentText(), "game.example");
}

// Ctrl+C in the list is Edit, Copy: the whole table, as the export lays it out, not the one
// cell that has the keys; in the drop-down it copies the selected text, as in any text field.
TEST_F(KeyboardTest, CtrlCInTheListCopiesTheTable) {
  OpenActive(true);
  ResultList& list = window->List();
  for (const char* host : {"first.example", "second.example"}) {
    ListedRow row = test::HostRow(host, "192.0.2.9", 3);
    row.kind = RowKind::kPing;
    row.last_rtt_ms = 12;
    list.AppendRow(row);
  }
  QTreeWidget* tree = window->ResultTree();
  tree->setCurrentIndex(tree->model()->index(1, kColPingTime));
  tree->setFocus();
  ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == tree; }));
  QApplication::clipboard()->setText("stale");
  QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
  const QString table = ToQt(ExportListText(list, window->ListUnits()));
  EXPECT_TRUE(table.contains("second.example")) << table.toStdString();
  EXPECT_EQ(QApplication::clipboard()->text(), table);

  HostEdit()->setText("typed.example");
  HostField()->setFocus();
  ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == HostField(); }));
  HostEdit()->setSelection(0, 5);
  QTest::keyClick(HostField(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "typed");
  // The menu item says its key.
  QAction* copy = nullptr;
  for (QAction* top : window->menuBar()->actions())
    if (top->menu())
      for (QAction* item : top->menu()->actions())
        if (item->text() == "&Copy") copy = item;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->shortcut(), QKeySequence(QKeySequence::Copy));
}

// The row's menu (Poll, Who Is) from the keys: Space selects the row that has them, Shift+F10
// opens its menu as the Menu key does (keyboards without one), and its item runs.
TEST_F(KeyboardTest, ShiftF10OpensTheRowsMenu) {
  OpenActive(true);
  ResultList& list = window->List();
  for (const char* address : {"192.0.2.9", "192.0.2.10"})
    list.AppendRow(test::HostRow("host.example", address, 3));
  QTreeWidget* tree = window->ResultTree();
  tree->setFocus();
  ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == tree; }));
  QTest::keyClick(tree, Qt::Key_Down);
  QTest::keyClick(tree, Qt::Key_Down);
  QTest::keyClick(tree, Qt::Key_Space);
  ASSERT_TRUE(tree->topLevelItem(1)->isSelected());
  QStringList items;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* a : menu->actions()) items << a->text();
    QTest::keyClick(menu, Qt::Key_P);  // "&Poll..."
  });
  QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(items, (QStringList{"&Poll...", "&Who is host.example ?"}));
  ASSERT_TRUE(Until([&] { return window->Poll().On(); }));
  EXPECT_EQ(window->Poll().first_row.load(), 1);
  EXPECT_EQ(window->Poll().last_row.load(), 1);
  window->Command(CommandId::kPoll);
}

// The information view's buttons are in the Tab order after its text, which keeps no tab of
// its own (it is read-only).
TEST(ExtendedInfoDialogKeyboardTest, TabGoesFromTheTextToTheButtons) {
  ExtendedInfoDialog dialog(nullptr, "Domain:\texample.com\r\n");
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  dialog.view()->setFocus();
  ASSERT_TRUE(Until([&] { return QApplication::focusWidget() == dialog.view(); }));
  std::vector<QWidget*> order;
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(order,
            (std::vector<QWidget*>{dialog.copy_button(), dialog.close_button(), dialog.view()}));
  EXPECT_EQ(dialog.view()->toPlainText(), "Domain:\texample.com\n");
  // Space on Close ends it.
  dialog.close_button()->setFocus();
  QTest::keyClick(dialog.close_button(), Qt::Key_Space);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace zl
