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
#include <optional>
#include <variant>
#include <vector>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "gui/in_process_history_factory.h"
#include "gui/watch_fakes.h"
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

// A watch of a six-hop route, ten minutes in: hop 2 balanced over two routers, loss from hop 4
// on, the server at about 48 ms.
RouteSnapshot TourRoute() {
  RouteSnapshot s = test::Route(6, 3, 48);
  const uint32_t medians_ms[] = {1, 9, 14, 31, 45, 48};
  const uint32_t loss[] = {0, 0, 0, 3, 3, 3};
  const char* names[] = {"router.home.example", "isp-gw.example.net", "core1.example.net",
                         "edge4.example.net",   "east-gw.example",    "east.example"};
  for (size_t i = 0; i < s.hops.size(); ++i) {
    HopFigures& hop = s.hops[i];
    const uint32_t us = medians_ms[i] * 1000 + 300;
    hop.addresses[0].name = names[i];
    hop.addresses[0].rtt = {600,         us + 400,           us,
                            us - us / 8, us + us / 2 + 2000, 300 + 150 * static_cast<uint32_t>(i)};
    hop.rtt = hop.addresses[0].rtt;
    hop.rtt_last_minute = hop.rtt;
    hop.since_start = {600, loss[i] * 6};
    hop.last_minute = {60, loss[i]};
    hop.rating_last_minute = RateResponse(medians_ms[i]);
  }
  HopAddress second = s.hops[1].addresses[0];
  second.address = test::Address("198.51.100.22");
  second.name = "isp-gw2.example.net";
  second.rtt.answered = 240;
  s.hops[1].addresses.push_back(second);
  s.hops[1].addresses[0].rtt.answered = 360;
  s.loss_begins_hop = 4;
  s.rounds = 600;
  return s;
}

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
  // The route watch scripted: no probe goes out, no tray icon, no notification.
  test::FakeWatchEngine watch_engine;
  options.watch.runs = watch_engine.Factory();
  options.watch.make_tray = [] {
    auto tray = std::make_unique<test::FakeTray>();
    tray->available = false;
    return tray;
  };
  options.watch.make_notifier = [] { return std::make_unique<test::FakeNotifier>(); };
  MainWindow window(options);
  window.Start();
  window.show();
  QApplication::processEvents();
  Save(&window, "main_simple");

  window.Command(CommandId::kAdvanced);
  QApplication::processEvents();
  ResultList& list = window.List();
  auto show_rows = [&list](const std::vector<ListedRow>& rows) {
    list.DeleteAllRows();
    for (const ListedRow& row : rows) list.AppendRow(row);
  };
  // A trace's hop; polled when `sent` is not 0, answered when `replies` is not 0.
  auto hop = [](const char* host, const char* address, uint32_t ttl,
                std::optional<uint32_t> time_ms, uint32_t replies, uint32_t sent, uint32_t average,
                uint32_t best, uint32_t worst) {
    ListedRow row;
    row.kind = RowKind::kHop;
    row.host_name = host;
    row.address = address;
    row.hop = ttl;
    row.last_rtt_ms = time_ms;
    row.polls.probes_sent = sent;
    row.polls.replies = replies;
    if (replies != 0) {
      row.polls.best_ms = best;
      row.polls.worst_ms = worst;
      row.polls.rtt_sum_ms = average * replies;
      row.average_ms = average;
    }
    row.rating = 0;
    return row;
  };
  const std::vector<ListedRow> rows = {
      hop("router.home.example", "192.168.1.1", 1, 1, 30, 30, 1, 1, 3),
      hop("east.example", "198.51.100.7", 2, 42, 29, 30, 44, 38, 61),
      hop("", "203.0.113.9", 3, std::nullopt, 0, 30, 0, 0, 0)};
  show_rows(rows);
  window.SetStatusText("Trace complete");
  QApplication::processEvents();
  Save(&window, "main_advanced");

  // The same over IPv6: longer addresses, the silent hop as "::".
  const std::vector<ListedRow> rows6 = {
      hop("router.home.example", "fe80::1%eth0", 1, 1, 30, 30, 1, 1, 2),
      hop("east.example", "2001:db8:0:7:198:51:100:7", 2, 41, 30, 30, 43, 38, 58),
      hop("", "::", 3, std::nullopt, 0, 0, 0, 0, 0),
      hop("v6.east.example", "2001:db8::9", 4, 44, 30, 30, 45, 40, 61)};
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

  // The route's live view: ten minutes of rounds, then the figures after the last.
  window.HostDropDown()->setEditText("east.example");
  window.Command(CommandId::kWatch);
  if (RouteObserver* observer = watch_engine.observer) {
    const int64_t start = QDateTime::currentMSecsSinceEpoch() - HopHistory::kSpanMs;
    const uint32_t base_ms[] = {1, 9, 14, 31, 45, 48};
    for (uint32_t n = 0; n < 600; ++n) {
      RouteRound round;
      round.number = n + 1;
      round.sent_ms = start + int64_t{n} * 1000;
      for (int hop = 1; hop <= 6; ++hop) {
        HopProbe probe;
        probe.hop = hop;
        probe.sent_ms = round.sent_ms;
        const bool lost = hop >= 4 && (n * 7 + hop) % 37 == 0;
        const uint32_t wobble = (n * 7919 + static_cast<uint32_t>(hop) * 104729) % 4000;
        const uint32_t evening = n > 380 && n < 450 && hop >= 4 ? 25'000 : 0;
        if (!lost) probe.rtt_us = base_ms[hop - 1] * 1000 + wobble + evening;
        round.probes.push_back(probe);
      }
      observer->OnRound(round);
    }
    observer->OnSnapshot(TourRoute());
  }
  QApplication::processEvents();
  RouteViewWindow* route = window.Watching().Session().view();
  route->resize(1180, 420);
  QApplication::processEvents();
  Save(route, "watch_route");
  window.Watching().Shutdown();

  // A day of a traced route in the Route view, the cursor in the evening's loss.
  const QString route_record = files.filePath("route.sqlite");
  test::WriteRouteDay(route_record.toStdString(), QDateTime::currentMSecsSinceEpoch());
  auto* route_window = new LatencyHistoryWindow(QStringLiteral("Iron Coast"), {}, nullptr);
  route_window->setAttribute(Qt::WA_DeleteOnClose, false);
  route_window->resize(1280, 760);
  route_window->show();
  route_window->ShowRoute(route_record.toStdString(), test::kRouteTarget);
  QApplication::processEvents();
  route_window->Route()->SetCursorTime(QDateTime::currentMSecsSinceEpoch() - 5 * kHourMs);
  QApplication::processEvents();
  Save(route_window, "route_24_hours");
  delete route_window;

  window.close();
  std::printf("%d pictures in %s\n", g_saved, qPrintable(g_folder));
  return g_saved == 13 ? 0 : 1;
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
