// The main window on the offscreen platform, driven through its commands, with the network and
// the resolver scripted.
#include "app/ui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QThread>
#include <QToolTip>
#include <condition_variable>
#include <fstream>

#include "app/ui/artwork.h"
#include "app/ui/eliding_header.h"
#include "core/command_ids.h"
#include "core/export_list_text.h"
#include "gui/window_fixture.h"
#include "platform/profile_file.h"
#include "platform/status_code.h"
#include "probe/trace_worker.h"
#include "support/command_printing.h"
#include "support/fakes.h"

namespace zl {
namespace {

using test::Ip;
using test::Until;

class MainWindowTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    resolver.AddHost("game.example", "game.example", {"203.0.113.9"});
    resolver.AddReverse("203.0.113.9", "game-9.example");
  }
  void WriteServers(const std::string& text) { std::ofstream(files.server_file) << text; }
  MainWindow& Open(long bias = 0) {
    options.bias_minutes = bias;
    return WindowFixture::Open();
  }
  std::vector<std::string> MenuTitles() {
    std::vector<std::string> titles;
    for (QAction* a : window->menuBar()->actions()) titles.push_back(a->text().toStdString());
    return titles;
  }
  QAction* MenuItem(const QString& text) {
    for (QAction* top : window->menuBar()->actions()) {
      if (top->text() == text) return top;
      if (top->menu())
        for (QAction* a : top->menu()->actions())
          if (a->text() == text) return a;
    }
    return nullptr;
  }
};

TEST_F(MainWindowTest, FirstStartIsSimpleWithItsTextsAndControls) {
  MainWindow& w = Open();
  EXPECT_EQ(asked, 1);  // no server file: the user is asked first
  EXPECT_EQ(w.windowTitle(), "Morvane Trace Utility");
  EXPECT_EQ(w.StatusText(), "Zephlink started.  Press \"Link Test\" to begin.");
  EXPECT_FALSE(w.Advanced());
  EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"&File", "&Options", "&About"}));
  EXPECT_EQ(MenuItem("&Settings..."), nullptr);
  EXPECT_FALSE(MenuItem("&Advanced")->isChecked());
  EXPECT_FALSE(w.ResultTree()->isVisible());
  EXPECT_TRUE(w.Progress()->isVisible());
  EXPECT_TRUE(w.ToolbarAction(CommandId::kLinkTest)->isVisible());
  for (CommandId id : {CommandId::kDnsLookup, CommandId::kTraceroute, CommandId::kPing,
                       CommandId::kPoll, CommandId::kWhoIs})
    EXPECT_FALSE(w.ToolbarAction(id)->isVisible()) << id;
  EXPECT_EQ(w.minimumSize(), w.maximumSize());  // no sizing in simple mode
  EXPECT_FALSE(w.statusBar()->isSizeGripEnabled());
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  // Tooltips, columns and icons.
  EXPECT_EQ(w.ToolbarAction(CommandId::kLinkTest)->toolTip(), "Test your link to Morvane");
  EXPECT_EQ(w.ToolbarAction(CommandId::kPoll)->toolTip(), "Repeatedly poll listed hosts");
  QTreeWidgetItem* header = w.ResultTree()->headerItem();
  EXPECT_EQ(header->text(0), "Host Name");
  EXPECT_EQ(header->text(7), "Ping best/worst");
  EXPECT_EQ(w.ResultTree()->columnWidth(0), 84 * w.ListUnits().x / 4);
  EXPECT_TRUE(header->textAlignment(3) & Qt::AlignRight);
  EXPECT_TRUE(header->textAlignment(1) & Qt::AlignLeft);
  // The button shows the Link Test's picture of the toolbar strip (how the strip's pictures are
  // drawn at each density, ArtworkTest says).
  EXPECT_EQ(w.ToolbarImageOf(CommandId::kLinkTest), kImgLinkTest);
  EXPECT_EQ(w.ToolbarAction(CommandId::kLinkTest)->icon().pixmap(QSize(32, 32)).toImage(),
            ToolbarImage(kImgLinkTest).pixmap(QSize(32, 32)).toImage());
  // Enter and Esc do nothing.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&w, &esc);
  EXPECT_TRUE(w.isVisible());
  // The logo opens the game's web site.
  w.LogoButton()->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "http://www.morvane.example/");
}

TEST_F(MainWindowTest, ModeSwitchesKeepStatusAndAdvancedSize) {
  MainWindow& w = Open();
  QSize simple = w.size();
  w.Command(CommandId::kAdvanced);
  EXPECT_TRUE(w.Advanced());
  EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"&File", "&Edit", "&Options", "&About"}));
  EXPECT_TRUE(MenuItem("&Advanced")->isChecked());
  EXPECT_NE(MenuItem("&Settings..."), nullptr);
  EXPECT_TRUE(w.ResultTree()->isVisible());
  EXPECT_FALSE(w.Progress()->isVisible());
  EXPECT_TRUE(w.ToolbarAction(CommandId::kPing)->isVisible());
  EXPECT_TRUE(w.statusBar()->isSizeGripEnabled());
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w.StatusText(), "Zephlink started.  Press \"Link Test\" to begin.");
  EXPECT_GT(w.width(), simple.width());
  w.resize(700, 500);
  QCoreApplication::processEvents();
  w.Command(CommandId::kAdvanced);
  EXPECT_EQ(w.size(), simple);
  EXPECT_EQ(w.AdvancedRect().size(), QSize(700, 500));
  w.Command(CommandId::kAdvanced);
  EXPECT_EQ(w.size(), QSize(700, 500));

  // A maximised window is restored, then shrunk; back in advanced mode it has its restored size.
  w.showMaximized();
  QCoreApplication::processEvents();
  w.Command(CommandId::kAdvanced);
  EXPECT_FALSE(w.isMaximized());
  EXPECT_EQ(w.size(), simple);
  w.Command(CommandId::kAdvanced);
  EXPECT_EQ(w.size(), QSize(700, 500));
}

// Each mode's menu bar, item by item in order, with the keys they carry and the mode switch's
// check: "title: item, item" per menu, a key in brackets, a checked item marked with '*'.
TEST_F(MainWindowTest, EachModesMenusHoldTheirItemsInOrder) {
  auto menus = [&] {
    std::vector<std::string> out;
    for (QAction* top : window->menuBar()->actions()) {
      std::string line = top->text().toStdString();
      if (top->menu()) {
        line += ":";
        for (QAction* a : top->menu()->actions()) {
          line += " " + a->text().toStdString();
          if (!a->shortcut().isEmpty()) line += " [" + a->shortcut().toString().toStdString() + "]";
          if (a->isChecked()) line += "*";
        }
      }
      out.push_back(line);
    }
    return out;
  };
  Open();
  EXPECT_EQ(menus(), (std::vector<std::string>{
                         "&File: E&xit",
                         "&Options: &Advanced &Update Server List Latency &History... &Watch",
                         "&About",
                     }));
  window->Command(CommandId::kAdvanced);
  EXPECT_EQ(menus(),
            (std::vector<std::string>{
                "&File: E&xit",
                "&Edit: &Copy [Ctrl+C]",
                "&Options: &Advanced* &Settings... &Update Server List Latency &History... &Watch",
                "&About",
            }));
}

TEST_F(MainWindowTest, ServersLoadAndTheNearestZoneIsPreselected) {
  WriteServers(
      "[GameServers]\n0=East (east.example),-5\n1=West (west.example),-8\n"
      "2=Far (far.example),2\n");
  MainWindow& w = Open(/*bias=*/420);  // UTC-7
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(w.HostDropDown()->count(), 3);
  EXPECT_EQ(w.HostDropDown()->currentText(), "West (west.example)");
}

TEST_F(MainWindowTest, CloseSavesSettingsFirstThenStopsPolling) {
  WriteServers("[GameServers]\n0=Game (game.example),-5\n");
  echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 30}; });
  MainWindow& w = Open();
  w.Command(CommandId::kAdvanced);
  w.HostDropDown()->setEditText("Game (game.example)");
  w.Command(CommandId::kPing);
  w.Command(CommandId::kPoll);
  EXPECT_TRUE(w.Poll().On());
  EXPECT_EQ(w.ToolbarImageOf(CommandId::kPoll), kImgStopPoll);
  ASSERT_TRUE(Until([&] { return !w.ResultTree()->topLevelItem(0)->text(kColPackets).isEmpty(); }));
  w.close();
  EXPECT_FALSE(w.Poll().On());
  EXPECT_EQ(w.StatusText(), "Continuous ping halted");
  EXPECT_EQ(GetProfileString(files.settings_file, "Options", "Advanced"), "1");
  EXPECT_EQ(GetProfileString(files.settings_file, "Options", "CurrentSelection"),
            "Game (game.example)");
  EXPECT_EQ(GetProfileString(files.settings_file, "Columns", "Col_0"), "84");
  EXPECT_NE(GetProfileString(files.settings_file, "Options", "Width"), "");
}

TEST_F(MainWindowTest, PingAddsARatedRowAndPromotesTheHost) {
  echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 420}; });
  MainWindow& w = Open();
  w.Command(CommandId::kAdvanced);
  w.HostDropDown()->setEditText("game.example");
  w.Command(CommandId::kPing);
  EXPECT_EQ(w.StatusText(), "Ping Success");
  EXPECT_EQ(w.RunningTrace(), nullptr);
  ASSERT_EQ(w.ResultTree()->topLevelItemCount(), 1);
  QTreeWidgetItem* row = w.ResultTree()->topLevelItem(0);
  EXPECT_EQ(row->text(kColHostName), "game-9.example ");
  EXPECT_EQ(row->text(kColPingTime), "420ms");
  EXPECT_EQ(row->data(0, QtResultList::kImageRole).toInt(), 3);
  EXPECT_FALSE(row->icon(0).isNull());
  EXPECT_EQ(w.HostDropDown()->itemText(0), "game.example");
}

// An echo that holds until released, for workers caught in the middle of an echo.
class EchoGate {
 public:
  EchoReply Hold() {
    std::unique_lock lock(mu_);
    ++entered_;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    return EchoReply{IpAddress{}, 11010, 0};
  }
  bool Entered() {
    std::lock_guard lock(mu_);
    return entered_ > 0;
  }
  bool WaitEntered() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_ > 0; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int entered_ = 0;
  bool released_ = false;
};

// Three routers, then the destination.
EchoReply Route(const EchoOptions& o) {
  if (o.ttl <= 3) return EchoReply{Ip("198.51.100." + std::to_string(o.ttl)), 11013, 2};
  return EchoReply{o.destination, 0, 10};
}

TEST_F(MainWindowTest, TraceButtonStatesThroughATraceAndAnAbort) {
  echo.SetScript(Route);
  MainWindow& w = Open();
  w.Command(CommandId::kAdvanced);
  w.HostDropDown()->setEditText("game.example");
  w.Command(CommandId::kTraceroute);
  // The worker's reports wait for the window's thread, which serves none before Until.
  ASSERT_NE(w.RunningTrace(), nullptr);
  EXPECT_EQ(w.StatusText(), "Performing traceroute ...");
  EXPECT_EQ(w.ToolbarImageOf(CommandId::kTraceroute), kImgStopTrace);
  EXPECT_TRUE(w.ToolbarAction(CommandId::kTraceroute)->isEnabled());
  for (CommandId id : {CommandId::kPing, CommandId::kWhoIs, CommandId::kPoll, CommandId::kDnsLookup,
                       CommandId::kLinkTest})
    EXPECT_FALSE(w.ToolbarAction(id)->isEnabled()) << id;
  ASSERT_TRUE(Until([&] { return w.ToolbarAction(CommandId::kPing)->isEnabled(); }));
  EXPECT_EQ(w.StatusText(), "Traceroute successful");
  EXPECT_EQ(w.RunningTrace(), nullptr);
  EXPECT_EQ(w.ToolbarImageOf(CommandId::kTraceroute), kImgTraceroute);
  ASSERT_EQ(w.ResultTree()->topLevelItemCount(), 4);
  EXPECT_EQ(w.ResultTree()->topLevelItem(0)->text(kColHop), "1");
  EXPECT_EQ(w.ResultTree()->topLevelItem(3)->text(kColHostName), "game-9.example ");

  // Again, aborted while the third hop's echo is out (held until the abort is asked): the two
  // rows stay, no second trace starts.
  EchoGate gate;
  echo.SetScript([&](const EchoOptions& o) { return o.ttl == 3 ? gate.Hold() : Route(o); });
  w.Command(CommandId::kTraceroute);
  auto trace = w.RunningTrace();
  ASSERT_NE(trace, nullptr);
  ASSERT_TRUE(Until([&] { return gate.Entered(); }));
  std::thread releaser([&] {
    for (int i = 0; i < 1000 && !(trace->flags.load() & kTraceAbort); ++i) QThread::msleep(5);
    gate.Release();
  });
  w.Command(CommandId::kTraceroute);  // waits until the worker has ended
  releaser.join();
  EXPECT_TRUE(trace->finished.load());
  EXPECT_TRUE(w.ToolbarAction(CommandId::kTraceroute)->isEnabled());
  ASSERT_TRUE(Until([&] { return w.RunningTrace() == nullptr; }));
  EXPECT_EQ(w.StatusText(), "Traceroute aborted");
  EXPECT_EQ(w.ResultTree()->topLevelItemCount(), 2);
  EXPECT_TRUE(w.ToolbarAction(CommandId::kPing)->isEnabled());
}

TEST_F(MainWindowTest, DnsLookupLeavesTheDropDownAlone) {
  resolver.AddHost("alias.example", "canonical.example", {"192.0.2.20"});
  MainWindow& w = Open();
  w.Command(CommandId::kAdvanced);
  w.HostDropDown()->setEditText("alias.example");
  w.Command(CommandId::kDnsLookup);
  EXPECT_EQ(w.StatusText(), "DNS lookup successful");
  EXPECT_EQ(w.ResultTree()->topLevelItem(0)->text(kColHostName), "canonical.example ");
  EXPECT_EQ(w.HostDropDown()->count(), 0);
  w.HostDropDown()->setEditText("nowhere.example");
  w.Command(CommandId::kDnsLookup);
  EXPECT_EQ(w.StatusText(), "DNS lookup failed");
  EXPECT_EQ(w.ResultTree()->topLevelItemCount(), 1);
}

// A close with the trace's worker caught inside an echo (held until the close has asked the
// trace to stop, not for a while): the trace is aborted and waited for, and the window's status
// and buttons are left as they were.
TEST_F(MainWindowTest, CloseDuringATraceAbortsWaitsAndLeavesStatusAndButtonsAsTheyWere) {
  EchoGate gate;
  echo.SetScript([&](const EchoOptions&) { return gate.Hold(); });
  MainWindow& w = Open();
  w.Command(CommandId::kAdvanced);
  w.HostDropDown()->setEditText("203.0.113.50");
  w.Command(CommandId::kTraceroute);
  auto trace = w.RunningTrace();
  ASSERT_NE(trace, nullptr);
  ASSERT_TRUE(gate.WaitEntered());
  std::thread releaser([&] {
    for (int i = 0; i < 1000 && !(trace->flags.load() & kTraceAbort); ++i) QThread::msleep(5);
    gate.Release();
  });
  w.close();
  releaser.join();
  EXPECT_TRUE(trace->finished.load());
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(w.StatusText(), "Performing traceroute ...");
  EXPECT_EQ(w.ToolbarImageOf(CommandId::kTraceroute), kImgStopTrace);
  EXPECT_FALSE(w.ToolbarAction(CommandId::kPing)->isEnabled());
}

TEST_F(MainWindowTest, AbortWaitsForTheWorkerInItsEchoAndKeepsItsOwnReference) {
  EchoGate gate;
  echo.SetScript([&](const EchoOptions&) { return gate.Hold(); });
  MainWindow& w = Open();
  w.Command(CommandId::kAdvanced);
  w.HostDropDown()->setEditText("203.0.113.50");
  w.Command(CommandId::kTraceroute);
  auto trace = w.RunningTrace();
  ASSERT_NE(trace, nullptr);
  ASSERT_TRUE(gate.WaitEntered());
  // The echo returns only once the abort has been asked for: the command that asked it must
  // then still be waiting for it.
  std::thread releaser([&] {
    for (int i = 0; i < 1000 && !(trace->flags.load() & kTraceAbort); ++i) QThread::msleep(5);
    gate.Release();
  });
  w.Command(CommandId::kTraceroute);  // aborts; waits for the worker's echo to return
  releaser.join();
  EXPECT_TRUE(trace->finished.load());
  ASSERT_TRUE(Until([&] { return w.RunningTrace() == nullptr; }));
  EXPECT_EQ(w.StatusText(), "Traceroute aborted");
  EXPECT_TRUE(w.ToolbarAction(CommandId::kTraceroute)->isEnabled());
  EXPECT_TRUE(w.ToolbarAction(CommandId::kPing)->isEnabled());
  EXPECT_EQ(w.ResultTree()->topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, ATraceStartedOnAnotherThreadIsEndedBeforeTheWindowGoes) {
  EchoGate gate;
  echo.SetScript([&](const EchoOptions&) { return gate.Hold(); });
  MainWindow& w = Open();
  auto start_elsewhere = [&] {
    std::shared_ptr<TraceRequest> started;
    std::thread([&] {
      started = StartTrace(&w.Traces(), "203.0.113.50", 1, 20, 0, 100, 3, 0,
                           NetServices{&resolver, &echo});
    }).join();
    return started;
  };
  std::shared_ptr<TraceRequest> trace = start_elsewhere();
  ASSERT_NE(trace, nullptr);
  ASSERT_TRUE(gate.WaitEntered());  // in its first echo: no hop reported yet
  EXPECT_EQ(w.RunningTrace(), nullptr);
  std::thread releaser([&] {
    for (int i = 0; i < 1000 && !(trace->flags.load() & kTraceAbort); ++i) QThread::msleep(5);
    gate.Release();
  });
  w.close();
  releaser.join();
  EXPECT_TRUE(trace->flags.load() & kTraceAbort);
  EXPECT_TRUE(trace->finished.load()) << "the window closed with a worker still running";
  // A closed window takes no new trace.
  EXPECT_EQ(start_elsewhere(), nullptr);
  ASSERT_TRUE(Until([&] { return trace->finished.load(); }));
}

// Types text into a widget key by key, as the keyboard would.
void Type(QWidget* target, const QString& text) {
  for (QChar c : text) {
    const int key = c.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &release);
  }
}
void PressEnter(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

TEST_F(MainWindowTest, TheHostTypedIsTheHostProbedAndKept) {
  std::ofstream(files.settings_file) << "[Hosts]\r\n0=192.0.2.10\r\n1=Game.Example\r\n";
  resolver.AddHost("game.ex", "game.ex", {"192.0.2.77"});
  resolver.AddHost("GAME.EXAMPLE", "GAME.EXAMPLE", {"192.0.2.78"});
  resolver.AddHost("v6.example", "v6.example", {"2001:db8::6"});
  resolver.AddHost("both.example", "both.example", {"2001:db8::2", "192.0.2.2"});
  echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 5}; });
  // The address the row shows is the canonical text of the one probed.
  const struct {
    const char* typed;
    bool enter;  // Enter pressed after typing
    const char* address;
  } cases[] = {
      {"192.0.2.1", false, "192.0.2.1"},
      {"game.ex", false, "192.0.2.77"},
      {"GAME.EXAMPLE", true, "192.0.2.78"},
      {"[2001:DB8:0::7]", false, "2001:db8::7"},
      {"fe80::1%lo", true, "fe80::1%lo"},
      {"::ffff:192.0.2.9", false, "192.0.2.9"},
      {"v6.example", false, "2001:db8::6"},
      {"both.example", false, "192.0.2.2"},  // IPv4 unless IPv6 is preferred
  };
  MainWindow& w = Open();
  w.Command(CommandId::kAdvanced);
  QLineEdit* edit = w.HostDropDown()->lineEdit();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    w.HostDropDown()->setCurrentIndex(-1);
    edit->clear();
    edit->setFocus();
    Type(edit, c.typed);
    if (c.enter) PressEnter(edit);
    EXPECT_EQ(w.HostDropDown()->currentText().toStdString(), c.typed);
    w.Command(CommandId::kPing);
    ASSERT_FALSE(echo.Sent().empty());
    EXPECT_EQ(echo.Sent().back().destination, Ip(c.address));
    ASSERT_EQ(w.ResultTree()->topLevelItemCount(), 1);
    EXPECT_EQ(w.ResultTree()->topLevelItem(0)->text(kColAddress).toStdString(),
              std::string(c.address) + " ");
    EXPECT_EQ(w.HostDropDown()->itemText(0).toStdString(), c.typed);
  }
}

TEST_F(MainWindowTest, LineBreaksPastedIntoTheDropDownAreDropped) {
  const struct {
    QString pasted;
    QString shown;
  } cases[] = {
      {"host.example\n", "host.example"},
      {"a.example\r\nb", "a.exampleb"},
      {"\r\n\r\n", ""},
      {QString("x") + QChar(0x2028) + "y" + QChar(0x2029), "xy"},
      {"plain", "plain"},
  };
  MainWindow& w = Open();
  QLineEdit* edit = w.HostDropDown()->lineEdit();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted.toStdString());
    edit->clear();
    QGuiApplication::clipboard()->setText(c.pasted);
    edit->paste();
    EXPECT_EQ(w.HostDropDown()->currentText(), c.shown);
  }
}

TEST_F(MainWindowTest, TheToolbarCannotBeHidden) {
  MainWindow& w = Open();
  // The window offers no popup menu, whose one entry would hide the toolbar, and with it Link
  // Test and the drop-down.
  EXPECT_EQ(std::unique_ptr<QMenu>(w.createPopupMenu()), nullptr);
  // Right-clicking the menu bar or the toolbar, in either mode, opens none.
  for (int i = 0; i < 2; ++i) {
    for (QWidget* bar : {static_cast<QWidget*>(w.menuBar()), static_cast<QWidget*>(w.Toolbar())}) {
      QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                              bar->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(bar, &click);
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << bar->metaObject()->className();
      for (QWidget* popup = QApplication::activePopupWidget(); popup;
           popup = QApplication::activePopupWidget()) {
        popup->close();
      }
    }
    EXPECT_TRUE(w.Toolbar()->isVisible());
    w.Command(CommandId::kAdvanced);
  }
}

TEST_F(MainWindowTest, ModeSwitchesLeaveNoMenusBehind) {
  MainWindow& w = Open();
  auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
  auto menus = [&] { return w.menuBar()->findChildren<QMenu*>().size(); };
  auto actions = [&] { return w.menuBar()->findChildren<QAction*>().size(); };
  settle();
  // File and Options, and whatever the bar keeps of its own.
  const auto simple_menus = menus(), simple_actions = actions();
  // Through the menu item itself, whose menu goes away while it is being triggered.
  for (int i = 0; i < 6; ++i) {
    MenuItem("&Advanced")->trigger();
    settle();
  }
  EXPECT_FALSE(w.Advanced());
  EXPECT_EQ(menus(), simple_menus);
  EXPECT_EQ(actions(), simple_actions);
  w.Command(CommandId::kAdvanced);
  settle();
  EXPECT_EQ(menus(), simple_menus + 1);  // and Edit
  EXPECT_EQ(MenuTitles(), (std::vector<std::string>{"&File", "&Edit", "&Options", "&About"}));
}

// Run at 1x and, as its own test, at 2x (QT_SCALE_FACTOR=2).
TEST_F(MainWindowTest, ColumnsShowTheirTitlesAndWidestValuesWholeAtTheDefaultWidths) {
  MainWindow& w = Open();
  w.Command(CommandId::kAdvanced);
  ResultTreeWidget* tree = w.ResultTree();
  auto* header = qobject_cast<ElidingHeader*>(tree->header());
  ASSERT_NE(header, nullptr);
  // The widest values of every kind, as the commands and the polls write them.
  ResultList& list = w.List();
  // "255.255.255.255 ", "255", "9999ms", "9999ms", "9999 / 9999", "9999ms / 9999ms"; and
  // "100%" in a row of its own, as no row loses all and answers all.
  ListedRow widest = test::HostRow("r1.lab.example", "255.255.255.255", 3);
  widest.kind = RowKind::kHop;
  widest.hop = 255;
  widest.last_rtt_ms = 9999;
  widest.average_ms = 9999;
  widest.polls = {9999, 9999, 9999, 9999, 9999u * 9999u, {}, {}};
  ListedRow all_lost = widest;
  all_lost.polls.replies = 0;
  const int answered = list.AppendRow(widest);
  const int lost = list.AppendRow(all_lost);
  // The export's character widths of the default dialog units: 0.4 characters for each.
  const int characters[kResultColumns] = {33, 18, 7, 12, 11, 10, 11, 18};
  for (int c = 0; c < kResultColumns; ++c) {
    const int row = c == kColLoss ? lost : answered;
    const QString title = tree->headerItem()->text(c);
    SCOPED_TRACE(title.toStdString());
    EXPECT_EQ(header->ShownTitle(c, tree->columnWidth(c)), title);
    EXPECT_LE(header->sectionSizeHint(c), tree->columnWidth(c));
    EXPECT_LE(tree->sizeHintForIndex(tree->model()->index(row, c)).width(), tree->columnWidth(c))
        << tree->model()->index(row, c).data().toString().toStdString();
    EXPECT_FALSE(tree->IsCut(row, c));
    EXPECT_EQ(ExportColumnCharacters(tree->columnWidth(c), w.ListUnits()), characters[c]);
  }
  for (int row : {answered, lost}) EXPECT_EQ(tree->CutCellsText(row), "");
  // Narrowed to almost nothing, a title still starts with its first letter or is left out.
  EXPECT_TRUE(header->ShownTitle(3, 40).startsWith("P") || header->ShownTitle(3, 40).isEmpty());
}

TEST_F(MainWindowTest, ARowsTooltipShowsTheCellsThatAreCut) {
  MainWindow& w = Open();
  w.Command(CommandId::kAdvanced);
  w.show();
  ResultTreeWidget* tree = w.ResultTree();
  ResultList& list = w.List();
  const std::string name = "a-host-name-far-longer-than-its-column.game-servers.morvane.example ";
  const int row = list.AppendRow(test::HostRow(name.substr(0, name.size() - 1), "203.0.113.10", 3));
  const int short_row = list.AppendRow(test::HostRow("r1", "", 3));
  tree->setColumnWidth(1, 20);
  EXPECT_TRUE(tree->IsCut(row, 0));
  EXPECT_EQ(tree->CutCellsText(row).toStdString(),
            "Host Name: " + name.substr(0, name.size() - 1) + "\nIP Address: 203.0.113.10");
  // Over a row with nothing cut, no tip.
  EXPECT_EQ(tree->CutCellsText(short_row), "");
  const QRect cell = tree->visualRect(tree->model()->index(row, 2));
  QHelpEvent help(QEvent::ToolTip, cell.center(), tree->viewport()->mapToGlobal(cell.center()));
  QApplication::sendEvent(tree->viewport(), &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), tree->CutCellsText(row));
  QToolTip::hideText();
}

}  // namespace
}  // namespace zl
