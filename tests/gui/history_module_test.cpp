// The chart module as the program uses it: loaded from the build tree on the first chart, kept
// for later ones and for the windows' lives; a module that cannot be had ends in a warning that
// names what was tried, and no window.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/window_fixture.h"
#include "history/view/history_window_factory.h"
#include "history/view/open_history_window.h"
#include "linktest/ui/results_dialog.h"
#include "support/fakes.h"

namespace zl {
namespace {

using test::Until;

// How many shared objects the process has loaded so far: it grows with every one mapped anew.
unsigned long long ObjectsLoaded() {
  unsigned long long adds = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        *static_cast<unsigned long long*>(out) = info->dlpi_adds;
        return 1;
      },
      &adds);
  return adds;
}

// A row's history of `n` probes, every fourth lost.
std::shared_ptr<const RowHistory> SmallHistory(int n) {
  RttHistory history;
  RowStatistics figures;
  for (int i = 0; i < n; ++i) {
    const bool lost = i % 4 == 3;
    figures.CountProbe();
    if (!lost) figures.AddReply(static_cast<uint32_t>(30 + 5 * i));
    history.Add(0, "192.0.2.5 ",
                {{i * 500, 1'700'000'000'000 + i * 500, lost ? 0u : 30u + 5u * i, lost}, figures});
  }
  return history.Row(0);
}

// Answers every warning box that opens with OK, keeping what it said. Bounded.
class WarningAnswerer {
 public:
  WarningAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        titles.push_back(box->windowTitle());
        texts.push_back(box->text());
        details.push_back(box->detailedText());
        parents.push_back(box->parentWidget());
        box->button(QMessageBox::Ok)->click();
      } else if (++ticks_ > 500) {
        timer_.stop();
      }
    });
    timer_.start(10);
  }
  std::vector<QString> titles, texts, details;
  std::vector<QWidget*> parents;

 private:
  QTimer timer_;
  int ticks_ = 0;
};

TEST(HistoryModule, TheBuildTreesModuleLoadsOnceAndDrawsTheChart) {
  const auto history = SmallHistory(12);
  HistoryWindow::Source source = [history] {
    return std::vector<HistoryWindow::Line>{{history, QStringLiteral("host.example")}};
  };
  auto factory = std::make_unique<HistoryWindowFactory>(
      ModuleHistoryWindowFactory({"/nonexistent-zl-dir/zephlink-history.so", ZL_HISTORY_MODULE}));
  std::string error;
  std::unique_ptr<HistoryWindow> first(
      (*factory)(QStringLiteral("host.example"), source, nullptr, &error));
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(first->windowTitle(), "Latency History - host.example");
  ASSERT_EQ(first->Lines().size(), 1u);
  EXPECT_EQ(first->Lines()[0].name, "host.example");

  // The second chart comes from what is loaded: nothing new is mapped.
  const unsigned long long loaded = ObjectsLoaded();
  std::unique_ptr<HistoryWindow> second(
      (*factory)(QStringLiteral("other"), source, nullptr, &error));
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(ObjectsLoaded(), loaded);
  second.reset();

  // The module stays for the window's life, whatever becomes of the factory that loaded it.
  factory.reset();
  first->resize(700, 400);
  first->show();
  ASSERT_TRUE(Until([&] { return first->isVisible(); }));
  first->Refresh();
  const QImage image = first->ChartImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 200);
  // A drawn chart, not an empty area: bands, axes, the line and its markers in many colours.
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 8);
}

TEST(HistoryModule, WhatCannotBeLoadedIsNamedWithTheLoadersReason) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zl-module-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string not_elf = (dir / "zephlink-history.so").string();
  std::ofstream(not_elf) << "not a shared object\n";
  // A real shared object without the entry point: the one that holds dlopen itself.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&dlerror), &info), 0);
  const std::string no_entry = info.dli_fname;
  ASSERT_EQ(no_entry.front(), '/');

  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/nonexistent-zl-dir/zephlink-history.so", "No such file"},
      {not_elf, "/zephlink-history.so: "},
      {no_entry, "ZlCreateHistoryWindowV3"},
      // The right entry point, but of another build tree.
      {ZL_FOREIGN_HISTORY_MODULE, "built from another build tree (build id another-tree"},
      // Never looked up along the library path or in the current directory.
      {"zephlink-history.so", "zephlink-history.so: not an absolute path"},
      {"./zephlink-history.so", "./zephlink-history.so: not an absolute path"},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) paths.push_back(c.path);
  HistoryWindowFactory factory = ModuleHistoryWindowFactory(paths);
  std::string error;
  EXPECT_EQ(factory(
                "host", [] { return std::vector<HistoryWindow::Line>{}; }, nullptr, &error),
            nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Tried again on the next call, and said again.
  std::string again;
  EXPECT_EQ(factory("host", {}, nullptr, &again), nullptr);
  EXPECT_EQ(again, error);
  std::filesystem::remove_all(dir);
}

using HistoryModuleWindowTest = test::WindowFixture;

TEST_F(HistoryModuleWindowTest, WithoutItTheMainWindowAndTheRouteDialogWarnAndOpenNothing) {
  const std::string missing = "/nonexistent-zl-dir/zephlink-history.so";
  resolver.AddHost("game.example", "game.example", {"203.0.113.9"});
  echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 40}; });
  options.history_factory = ModuleHistoryWindowFactory({missing});
  MainWindow& window = Open();
  window.HostDropDown()->setEditText("game.example");
  window.Command(CommandId::kPing);
  ASSERT_EQ(window.ResultTree()->topLevelItemCount(), 1);

  WarningAnswerer answerer;
  EXPECT_EQ(window.OpenLatencyHistory(0), nullptr);
  ASSERT_EQ(answerer.titles.size(), 1u);
  EXPECT_EQ(answerer.titles[0], "Latency History");
  EXPECT_TRUE(answerer.texts[0].contains("could not be loaded")) << answerer.texts[0].toStdString();
  EXPECT_TRUE(answerer.details[0].contains(QString::fromStdString(missing)));
  EXPECT_EQ(answerer.parents[0], &window);
  EXPECT_TRUE(window.HistoryWindows().empty());
  // The menu's item the same way; the window goes on as before.
  window.Command(CommandId::kLatencyHistory);
  EXPECT_EQ(answerer.titles.size(), 2u);
  EXPECT_TRUE(window.HistoryWindows().empty());
  for (QWidget* top : QApplication::topLevelWidgets())
    EXPECT_EQ(dynamic_cast<HistoryWindow*>(top), nullptr);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.ResultTree()->topLevelItemCount(), 1);

  // The route's chart of the results dialog.
  test::FakeResultList list;
  list.AppendRow(test::HostRow("game.example", "203.0.113.9", 4));
  ResultsDialog dialog(&window, window, resolver, nullptr,
                       LinkReportParts{LinkReportHeaderFields{3, "support@example.net"}, "body"},
                       list, "game.example", {6, 13}, {{SmallHistory(4), "game.example"}},
                       options.history_factory);
  dialog.show();
  EXPECT_EQ(dialog.ShowRouteChart(), nullptr);
  ASSERT_EQ(answerer.titles.size(), 3u);
  EXPECT_EQ(answerer.parents[2], &dialog);
  EXPECT_EQ(dialog.route_chart(), nullptr);
  EXPECT_TRUE(dialog.isVisible());
}

TEST(HistoryModule, TheWarningEndsCleanlyWhenItsOwnerGoesWhileItIsOpen) {
  // The owner closes (and goes) while the box waits, as a main window does that a Link Test's end
  // closes: the box goes with it, and nothing is freed twice.
  QPointer<QWidget> owner = new QWidget;
  owner->show();
  QTimer::singleShot(50, [&] {
    ASSERT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
    delete owner.data();
  });
  EXPECT_EQ(OpenHistoryWindow(ModuleHistoryWindowFactory({"/nonexistent-zl-dir/x.so"}), "host", {},
                              owner),
            nullptr);
  EXPECT_TRUE(owner.isNull());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace zl
