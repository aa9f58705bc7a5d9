// Draws the main window in both modes and each of its dialogs into PNG files, always in the same
// state, so that two builds can be compared picture by picture:
//   zl_screenshot_tour OUTPUT_FOLDER   (QT_QPA_PLATFORM=offscreen; QT_SCALE_FACTOR=2 for 2x)
// No command that touches the network runs.
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <variant>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/in_process_history_factory.h"
#include "history/ui/latency_history_window.h"
#include "history/ui/route_history_view.h"
#include "linktest/link_report.h"
#include "linktest/ui/mail_failure_box.h"
#include "linktest/ui/results_dialog.h"
#include "platform/resolver.h"
#include "record/record_store.h"
#include "record/record_tiers.h"
#include "screenshots/route_record.h"

namespace zl {
namespace {

QString g_folder;
int g_saved = 0;

void Save(QWidget* widget, const char* name) {
  // What a redraw left for deletion (a chart's old axes) goes first, as the event loop would
  // have done before painting; the tour runs outside the loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QString path = QDir(g_folder).filePath(QString(name) + ".png");
  if (!widget || !widget->grab().save(path)) {
    std::fprintf(stderr, "could not draw %s\n", name);
    return;
  }
  ++g_saved;
}

// Runs `open`, which shows a modal dialog, draws the dialog once it is up and closes it.
void SaveModal(const char* name, const std::function<void()>& open) {
  QTimer::singleShot(0, [name] {
    QWidget* modal = QApplication::activeModalWidget();
    Save(modal, name);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
  });
  open();
}

// Nothing is looked up: every name and address is unknown.
class NoResolver : public Resolver {
 public:
  bool GetHostByName(const std::string&, HostLookup*) const override { return false; }
  bool GetHostByAddr(const IpAddress&, std::string*) const override { return false; }
};

class NoStatus : public StatusLine {
 public:
  void SetStatusText(const std::string&, bool) override {}
};

int Tour() {
  QTemporaryDir files;
  QFile servers(files.filePath("SERVER.CFG"));
  if (!servers.open(QIODevice::WriteOnly)) return 2;
  servers.write("[GameServers]\n0=East (east.example),0\n1=West (west.example),-8\n");
  servers.close();

  MainWindow::Options options = MainWindow::DefaultOptions();
  options.files = {files.filePath("ZEPHLINK.INI").toStdString(),
                   files.filePath("SERVER.CFG").toStdString()};
  options.bias_minutes = 0;
  options.ask_download = nullptr;
  options.history_factory = test::InProcessHistoryFactory();
  MainWindow window(options);
  window.Start();
  window.show();
  QApplication::processEvents();
  Save(&window, "main_simple");

  window.Command(CommandId::kAdvanced);
  QApplication::processEvents();
  ResultList& list = window.List();
  auto show_rows = [&list](const auto& rows) {
    list.DeleteAllRows();
    for (const auto& row : rows) {
      const int r = list.AppendRow(row[0], 0);
      for (int c = 1; c < kResultColumns; ++c) list.SetCellText(r, c, row[c]);
    }
  };
  const char* rows[][8] = {
      {"router.home.example ", "192.168.1.1 ", "1", "1ms", "1ms", "0%", "30 / 30", "1ms / 3ms"},
      {"east.example ", "198.51.100.7 ", "2", "42ms", "44ms", "3%", "29 / 30", "38ms / 61ms"},
      {"", "203.0.113.9 ", "3", "*", "", "100%", "0 / 30", ""}};
  show_rows(rows);
  window.SetStatusText("Trace complete");
  QApplication::processEvents();
  Save(&window, "main_advanced");

  // The same over IPv6: longer addresses, the silent hop as "::".
  const char* rows6[][8] = {
      {"router.home.example ", "fe80::1%eth0 ", "1", "1ms", "1ms", "0%", "30 / 30", "1ms / 2ms"},
      {"east.example ", "2001:db8:0:7:198:51:100:7 ", "2", "41ms", "43ms", "0%", "30 / 30",
       "38ms / 58ms"},
      {"", ":: ", "3", "*", "", "", "", ""},
      {"v6.east.example ", "2001:db8::9 ", "4", "44ms", "45ms", "0%", "30 / 30", "40ms / 61ms"}};
  show_rows(rows6);
  window.SetStatusText("Traceroute successful");
  QApplication::processEvents();
  Save(&window, "main_ipv6");
  show_rows(rows);

  SaveModal("settings", [&] { window.Command(CommandId::kSettings); });
  SaveModal("about", [&] { window.Command(CommandId::kAbout); });
  SaveModal("server_file_missing", [&] { MainWindow::DefaultOptions().ask_download(&window); });

  LinkReportParts report;
  report.header = LinkReportHeaderFields{3, "support@home.example"};
  report.body = "Link Test of east.example (198.51.100.7)\r\nRating: poor\r\n";
  NoResolver resolver;
  NoStatus status;
  SaveModal("results", [&] {
    RunResultsDialog(&window, status, resolver, nullptr, report, list, "east.example",
                     window.BaseUnits());
  });
  MailFailureBox mail(&window, report);
  mail.show();
  QApplication::processEvents();
  Save(&mail, "mail_failure");
  mail.close();

  HistoryWindow* chart = window.OpenLatencyHistory(1);
  QApplication::processEvents();
  Save(chart, "latency_history");

  // The record of a day of a host: evening lag, a stretch of loss, polling off for an hour, two
  // Link Tests; charted over 24 hours and zoomed into an hour.
  const QString record = files.filePath("record.sqlite");
  {
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    RecordStore store(record.toStdString());
    store.Open(now - kDayMs);
    std::vector<RecordEvent> events;
    events.push_back(PollingMark{now - kDayMs, true});
    uint32_t n = 0;
    for (int64_t t = now - kDayMs; t < now - 1000; t += 5000, ++n) {
      const int64_t ago = now - t;
      if (ago < 10 * kHourMs && ago >= 9 * kHourMs) continue;  // polling off
      if (ago == 10 * kHourMs) events.push_back(PollingMark{t, false});
      RecordSample s;
      s.time_ms = t;
      s.host = "east.example";
      s.address = "198.51.100.7";
      const bool evening = ago > 4 * kHourMs && ago < 7 * kHourMs;
      const bool lossy = ago > 2 * kHourMs && ago < 3 * kHourMs;
      if ((lossy && n % 12 == 0) || n % 400 == 0)
        s.status = 11010;
      else
        s.rtt_us = 38'000 + (n * 7919) % 9000 + (evening ? 70'000 + (n * 104729) % 60'000 : 0);
      events.push_back(std::move(s));
    }
    events.push_back(PollingMark{now - 9 * kHourMs, true});
    events.push_back(LinkTestEntry{now - 5 * kHourMs, "east.example", "198.51.100.7", 4, {}});
    events.push_back(LinkTestEntry{now - kHourMs, "east.example", "198.51.100.7", 1, {}});
    std::stable_sort(events.begin(), events.end(), [](const RecordEvent& a, const RecordEvent& b) {
      auto time = [](const RecordEvent& e) {
        return std::visit([](const auto& v) { return v.time_ms; }, e);
      };
      return time(a) < time(b);
    });
    store.Write(events, now - 1000);
    store.Close(now - 1000);
  }
  auto* past = new LatencyHistoryWindow(QStringLiteral("east.example"), {}, nullptr);
  past->setAttribute(Qt::WA_DeleteOnClose, false);
  past->resize(900, 520);
  past->show();
  past->ShowRecord(record.toStdString(), "east.example", false);
  QApplication::processEvents();
  Save(past, "record_24_hours");
  past->ZoomTo(QDateTime::currentMSecsSinceEpoch() - 11 * kHourMs / 2,
               QDateTime::currentMSecsSinceEpoch() - 9 * kHourMs / 2);
  QApplication::processEvents();
  Save(past, "record_zoomed_hour");
  delete past;

  // A day of a traced route in the Route view, the cursor in the evening's loss.
  const QString route_record = files.filePath("route.sqlite");
  test::WriteRouteDay(route_record.toStdString(), QDateTime::currentMSecsSinceEpoch());
  auto* route = new LatencyHistoryWindow(QStringLiteral("Iron Coast"), {}, nullptr);
  route->setAttribute(Qt::WA_DeleteOnClose, false);
  route->resize(1280, 760);
  route->show();
  route->ShowRoute(route_record.toStdString(), test::kRouteTarget);
  QApplication::processEvents();
  route->Route()->SetCursorTime(QDateTime::currentMSecsSinceEpoch() - 5 * kHourMs);
  QApplication::processEvents();
  Save(route, "route_24_hours");
  delete route;

  window.close();
  std::printf("%d pictures in %s\n", g_saved, qPrintable(g_folder));
  return g_saved == 12 ? 0 : 1;
}

}  // namespace
}  // namespace zl

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: zl_screenshot_tour OUTPUT_FOLDER\n");
    return 2;
  }
  zl::g_folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(zl::g_folder);
  return zl::Tour();
}
