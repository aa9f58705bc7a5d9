// Each window of saving a report, one at a time on the screen there is, in a fixed state, for
// looking at it under Xvfb at 1x and 2x (QT_SCALE_FACTOR=2):
//   zl_report_boxes span|dialog|saved|empty|failed|results|attach|mailfail|view|hidden|tray
// A day of a traced route is made as the record; the file dialog is the real one.
#include <QApplication>
#include <QDateTime>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "evidence/ui/report_saver.h"
#include "evidence/ui/report_span_dialog.h"
#include "gui/watch_fakes.h"
#include "linktest/link_report.h"
#include "linktest/ui/mail_failure_box.h"
#include "linktest/ui/results_dialog.h"
#include "screenshots/route_record.h"
#include "support/fakes.h"
#include "watch/ui/route_view_window.h"
#include "watch/ui/watch_session.h"
#include "watch/ui/watch_tray.h"

namespace zl {
namespace {

class NoStatusLine : public StatusLine {
 public:
  void SetStatusText(const std::string&, bool) override {}
};

constexpr char kBody[] =
    "The user's connection was given a rating of poor,\r\n\r\n"
    "Traceroute from client.lab.example (198.51.100.2)\r\nto game.lab.example (203.0.113.9):\r\n";

}  // namespace

int ShowBox(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString which = argc > 1 ? QString(argv[1]) : QStringLiteral("span");
  // The folder goes when ShowBox returns, and the record and any report saved there go with it.
  QTemporaryDir files;
  if (!files.isValid()) return 1;
  const std::string record = files.filePath(QStringLiteral("route.sqlite")).toStdString();
  // Read once, so that the record, the requested span and the test entry are all placed relative
  // to the same moment.
  const int64_t now = QDateTime::currentMSecsSinceEpoch();
  test::WriteRouteDay(record, now, 12);
  const QString saved_path = files.filePath(QStringLiteral("zephlink-report-ironcoast.html"));
  ReportSaveDesktop desktop;
  // Answers at once with a path in the temporary folder, so the boxes that follow a save appear
  // without anyone choosing a file.
  desktop.choose_file = [&](QWidget*, const QString&) { return saved_path; };
  desktop.open_folder = [](const QUrl& url) {
    std::printf("open %s\n", url.toString().toUtf8().constData());
  };

  QWidget owner;
  owner.setWindowTitle(QStringLiteral("Zephlink"));
  owner.resize(600, 400);
  owner.move(0, 0);
  owner.show();
  ReportSaver saver(&owner, desktop);
  ReportSaveJob job;
  job.record.file = record;
  // The last 30 minutes of the record: at a round every 10 s, 180 rounds.
  job.request = {test::kRouteTarget, TimeSpan{now - 30 * 60'000, now + 1}, ReportVersion()};

  NoStatusLine status;
  test::FakeResolver resolver;
  test::FakeResultList list;
  for (int hop = 3; hop <= 5; ++hop) {
    ListedRow row = test::HostRow("router" + std::to_string(hop) + ".example",
                                  "198.51.100." + std::to_string(hop), hop);
    row.kind = RowKind::kHop;
    row.hop = static_cast<uint32_t>(hop);
    list.AppendRow(row);
  }
  const LinkReportParts report =
      SplitLinkReport(LinkReportHeader(5, "support@lab.example") + kBody);

  if (which == "span") {
    ReportSpanDialog dialog(&owner, QString::fromLatin1(test::kRouteTarget));
    // The dialog's result becomes the exit status, so 1 here means accepted, while 1 from the
    // folder check above means failure.
    return dialog.exec();
  }
  if (which == "dialog") {
    DesktopReportSave().choose_file(
        &owner, files.filePath(QStringLiteral("zephlink-report-ironcoast.morvane.example-"
                                              "20261219T2015Z.html")));
    return 0;
  }
  if (which == "saved" || which == "empty" || which == "failed") {
    // The record holds samples for kRouteTarget only, so this host has none in any span.
    if (which == "empty") job.request.host = "quiet.example";
    // A file cannot be created directly under /proc, so writing the report fails whatever rights
    // the user has.
    if (which == "failed") {
      desktop.choose_file = [](QWidget*, const QString&) {
        return QStringLiteral("/proc/zephlink-report-ironcoast.html");
      };
    }
    // Built only after the changes above, so that it starts from the changed desktop.
    ReportSaver shown(&owner, desktop);
    shown.Save(job);
    return app.exec();
  }
  if (which == "results" || which == "attach" || which == "mailfail") {
    ResultsDialog dialog(
        &owner, status, resolver,
        [&](const QString&, UrlOutcome outcome) {
          // Stands in for the program that opens links: nothing is opened, and only "mailfail"
          // reports failure. The outcome callback may be empty, hence the check.
          if (outcome) outcome(which != "mailfail");
        },
        report, list, test::kRouteTarget, DialogBaseUnits{7, 15});
    LinkTestEntry entry{now - 60'000, test::kRouteTarget, "203.0.113.9", 4, kBody};
    // Has to come before the timers fire, as SaveReport works from what is set here.
    dialog.SetReportSaving({[&] { return ReportRecord{record, nullptr}; }, desktop, entry});
    if (which != "results") {
      QTimer::singleShot(100, &dialog, [&] { dialog.SaveReport(); });
      // The save starts at 100 ms and the mail at 1500 ms, leaving time for the report to be
      // written in between. If no outcome box is up by then there is none to close, and the mail
      // is still tried. With the dialog as context, neither timer fires after it is gone.
      QTimer::singleShot(1500, &dialog, [&] {
        if (QMessageBox* box = dialog.report_saver()->outcome_box()) box->close();
        dialog.MailReport();
      });
    }
    return dialog.exec();
  }
  if (which == "view" || which == "hidden") {
    WatchSession::Parts parts;
    // Declared before the session, so it is destroyed after it and the session's run never
    // outlives its engine.
    test::FakeWatchEngine engine;
    parts.start_run = engine.Factory();
    parts.tray = std::make_unique<test::FakeTray>();
    parts.notifier = std::make_unique<test::FakeNotifier>();
    WatchSession session(std::move(parts));
    WatchOptions options;
    options.host = "eu1.morvane.example";
    session.Start(options, {});
    // Handed straight to the view, as the fake engine sends no probes that would produce figures.
    session.view()->ShowSnapshot(test::Route(6, 3, 42));
    if (which == "hidden") {
      // From the tray, the windows hidden: the question and the boxes still show.
      owner.hide();
      session.view()->hide();
      // Waits until the event loop is running, with both windows already hidden.
      QTimer::singleShot(200, [&] { session.SaveReport(); });
      return app.exec();
    }
    // Stopped after the snapshot was shown, so the picture is of a watch that has ended with its
    // figures.
    session.Stop();
    session.view()->move(0, 0);
    return app.exec();
  }
  if (which == "tray") {
    QtWatchTray tray;
    tray.SetState(1, QStringLiteral("Zephlink: watching eu1.morvane.example"));
    tray.Show();
    // Opens the menu at a fixed point, so it can be looked at even where the screen has no tray to
    // click in.
    QTimer::singleShot(500, [&] { tray.menu()->popup(QPoint(200, 200)); });
    return app.exec();
  }
  std::fprintf(stderr, "zl_report_boxes: which box?\n");
  return 2;
}

}  // namespace zl

int main(int argc, char** argv) { return zl::ShowBox(argc, argv); }
