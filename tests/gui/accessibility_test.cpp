// What assistive technology gets from the windows and dialogs: names of the controls, the
// texts of labels (never hidden behind a name), the result list's cells, and the status line's
// text with its changes announced.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <algorithm>
#include <set>

#include "app/ui/main_window.h"
#include "app/ui/settings_dialog.h"
#include "core/command_ids.h"
#include "gui/window_fixture.h"
#include "hostinfo/ui/extended_info_dialog.h"
#include "support/command_printing.h"
#include "widgets/about_dialog.h"

namespace zl {
namespace {

// The controls a user acts on or reads; each must have a name.
const std::set<QAccessible::Role> kNamedRoles = {
    QAccessible::PushButton,  QAccessible::CheckBox,     QAccessible::RadioButton,
    QAccessible::ComboBox,    QAccessible::EditableText, QAccessible::SpinBox,
    QAccessible::ProgressBar, QAccessible::ButtonMenu,   QAccessible::ButtonDropDown,
    QAccessible::MenuItem,    QAccessible::Link,         QAccessible::ColumnHeader,
    QAccessible::Table,       QAccessible::Tree,         QAccessible::List,
    QAccessible::Dialog,      QAccessible::Window,       QAccessible::StatusBar,
};

std::string Describe(QAccessibleInterface* iface) {
  QObject* o = iface->object();
  return std::string(o ? o->metaObject()->className() : "(item)") + " role " +
         std::to_string(iface->role()) + " '" + iface->text(QAccessible::Name).toStdString() + "'";
}

// Walks the accessible tree under root and lists what a screen reader could not read.
std::vector<std::string> Problems(QWidget* root) {
  std::vector<std::string> problems;
  std::vector<QAccessibleInterface*> todo = {QAccessible::queryAccessibleInterface(root)};
  while (!todo.empty()) {
    QAccessibleInterface* iface = todo.back();
    todo.pop_back();
    if (!iface || !iface->isValid() || iface->state().invisible) continue;
    const QString name = iface->text(QAccessible::Name);
    if (kNamedRoles.count(iface->role()) && name.trimmed().isEmpty())
      problems.push_back("no name: " + Describe(iface));
    if (auto* label = qobject_cast<QLabel*>(iface->object())) {
      QString shown = label->text();
      shown.remove('&');
      if (!shown.isEmpty() && name != shown)
        problems.push_back("label text hidden by its name: " + Describe(iface) + " shows '" +
                           shown.toStdString() + "'");
    }
    for (int i = 0; i < iface->childCount(); ++i) todo.push_back(iface->child(i));
  }
  return problems;
}

class AccessibilityTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    resolver.AddHost("game.example", "game.example", {"203.0.113.9"});
    resolver.AddReverse("203.0.113.9", "game-9.example");
    echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 40}; });
    Open();
  }
  QLabel* StatusLabel() { return window->statusBar()->findChild<QLabel*>(); }
};

TEST_F(AccessibilityTest, TheStatusLineReadsWhatItShows) {
  // (Change events reach only a platform with a screen reader bridge, not this one.)
  QLabel* label = StatusLabel();
  ASSERT_NE(label, nullptr);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->text(QAccessible::Name), "Zephlink started.  Press \"Link Test\" to begin.");
  window->Command(CommandId::kAdvanced);
  window->HostDropDown()->setEditText("game.example");
  window->Command(CommandId::kPing);
  EXPECT_EQ(iface->text(QAccessible::Name), "Ping Success");
  window->Command(CommandId::kAdvanced);  // the line outlives a mode switch
  EXPECT_EQ(iface->text(QAccessible::Name), "Ping Success");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(window->statusBar())->text(QAccessible::Name),
            "Status");
}

TEST_F(AccessibilityTest, EveryControlOfTheWindowHasANameAndTheListItsCells) {
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(window->Advanced() ? "advanced" : "simple");
    for (const auto& problem : Problems(window.get())) ADD_FAILURE() << problem;
    window->Command(CommandId::kAdvanced);
  }
  window->Command(CommandId::kAdvanced);
  {
    // Too narrow for the toolbar: its last buttons fold behind its own "more" button.
    SCOPED_TRACE("narrow");
    const QSize size = window->size();
    window->resize(200, size.height());
    QCoreApplication::processEvents();
    for (const auto& problem : Problems(window.get())) ADD_FAILURE() << problem;
    window->resize(size);
    QCoreApplication::processEvents();
  }
  window->HostDropDown()->setEditText("game.example");
  window->Command(CommandId::kPing);
  QCoreApplication::processEvents();  // the list lays its rows out
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window->ResultTree());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text(QAccessible::Name), "Results");
  QAccessibleTableInterface* table = list->tableInterface();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->columnCount(), kResultColumns);
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->columnDescription(3), "Ping Time");
  QAccessibleInterface* host = table->cellAt(0, kColHostName);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->text(QAccessible::Name), "game-9.example ");
  EXPECT_EQ(table->cellAt(0, kColPingTime)->text(QAccessible::Name), "40ms");
  // The drop-down says what it is and what it holds.
  QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(window->HostDropDown());
  // On Linux its name is its text; what it is for is its description.
  EXPECT_EQ(combo->text(QAccessible::Value), "game.example");
  EXPECT_EQ(combo->text(QAccessible::Description), "Game server or any host name or address");
  for (CommandId id : {CommandId::kLinkTest, CommandId::kDnsLookup, CommandId::kWhoIs,
                       CommandId::kPing, CommandId::kTraceroute, CommandId::kPoll}) {
    QWidget* button = window->Toolbar()->widgetForAction(window->ToolbarAction(id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
              window->ToolbarAction(id)->toolTip())
        << id;
  }
}

TEST_F(AccessibilityTest, EveryDialogShowsItsTextsAndNamesItsButtons) {
  ProbeSettings settings;
  RecordSettings record;
  NetworkSettings network;
  SettingsDialog settings_dialog(window.get(), settings, {}, {&record, {}, {}}, &network);
  AboutDialog about(window.get(), [](const QUrl&) {});
  ExtendedInfoDialog info(window.get(), "Domain: morvane.example\r\nStatus: active\r\n");
  for (QDialog* dialog : std::initializer_list<QDialog*>{&settings_dialog, &about, &info}) {
    SCOPED_TRACE(dialog->windowTitle().toStdString());
    dialog->show();
    for (const auto& problem : Problems(dialog)) ADD_FAILURE() << problem;
    dialog->hide();
  }
}

}  // namespace
}  // namespace zl
