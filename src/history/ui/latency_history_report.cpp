// The Latency History window's report for a support desk: the span shown, gathered from the
// record off the window's thread, saved as the HTML page `zephlink --record HOST --html` writes
// or put on the clipboard as its text.
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <memory>
#include <string>

#include "cli/program_version.h"
#include "evidence/evidence_from_file.h"
#include "evidence/evidence_html.h"
#include "evidence/evidence_text.h"
#include "evidence/evidence_words.h"
#include "evidence/report_file.h"
#include "history/ui/latency_history_window.h"

namespace zl {

// The request holds copies of the host or route and the span, so a later change of range or view
// does not alter a report already under way.
EvidenceRequest LatencyHistoryWindow::ReportRequest() const {
  // The Route view's report is of the route it shows, named as the record knows it.
  return EvidenceRequest{route_mode_ ? route_server_ : record_host_, SpanShown(), ProgramVersion()};
}

// Returns before the report is finished; success or failure is told later by MakeReport. The path
// must not be empty, as that would send the report to the clipboard.
void LatencyHistoryWindow::SaveReport(const QString& path) { MakeReport(ReportRequest(), path); }

void LatencyHistoryWindow::SaveReportAs() {
  // Asked before the dialog opens, so that the user does not pick a name while another report is
  // still being made.
  if (report_job_.Busy()) return;
  // The span as it is shown now: the range goes on following the clock behind the dialog.
  const EvidenceRequest request = ReportRequest();
  const std::string name = EvidenceFileName(request.host, QDateTime::currentMSecsSinceEpoch());
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Report"),
                                              QString::fromStdString(name),
                                              QStringLiteral("HTML pages (*.html)"));
  if (path.isEmpty()) return;
  // Both usual suffixes are accepted: "report.htm" is kept, and "report" becomes "report.html".
  if (!path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive) &&
      !path.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive))
    path += QStringLiteral(".html");
  MakeReport(request, path);
}

// The empty path is what tells MakeReport to use the clipboard.
void LatencyHistoryWindow::CopyReport() { MakeReport(ReportRequest(), QString()); }

// Hands the job two functions: the first gathers the evidence and writes the page or the text, the
// second tells the user how it went. The first works on copies alone and does not capture the
// window, whose members may change while it runs.
void LatencyHistoryWindow::MakeReport(const EvidenceRequest& request, const QString& path) {
  struct Made {
    EvidenceAnswer answer;
    std::string bytes;
    std::string unsaved;  // why the file could not be written
  };
  // Shared by both functions, since this method returns before they are done: the first fills it,
  // the second reads it.
  auto made = std::make_shared<Made>();
  const bool to_file = !path.isEmpty();
  const std::string file = QFile::encodeName(path).toStdString();
  const std::string record = record_path_;
  const bool started = report_job_.Start(
      this,
      [made, request, record, file, to_file] {
        made->answer = GatherEvidenceAt(record, request);
        // Without a report there is nothing to write; the answer stays in the shared result for
        // the second function to explain.
        if (!made->answer.report) return;
        // Taken after the gathering, so the report bears the time it was made and not that of the
        // click.
        const int64_t made_ms = QDateTime::currentMSecsSinceEpoch();
        if (!to_file) {
          made->bytes = WriteEvidenceText(*made->answer.report, made_ms);
          return;
        }
        made->unsaved = SaveReportFile(file, WriteEvidenceHtml(*made->answer.report, made_ms));
      },
      [this, made, path, to_file] {
        const QString title =
            to_file ? QStringLiteral("Save Report") : QStringLiteral("Copy Report");
        const EvidenceAnswer& answer = made->answer;
        // Checked before the unsaved reason, which is also empty when no report was made and would
        // then pass for success.
        if (!answer.report) {
          // Clears the "Gathering" line first, or it would stand behind the warning as if work
          // went on.
          ShowStatus(QString());
          QString why = answer.missing ? QStringLiteral("nothing is recorded yet")
                                       : QStringLiteral("the record could not be read");
          if (!answer.missing && !answer.error.empty())
            why += QStringLiteral(": ") + QString::fromStdString(answer.error);
          QMessageBox::warning(this, title,
                               QStringLiteral("The report could not be made: %1.").arg(why));
          return;
        }
        if (!made->unsaved.empty()) {
          ShowStatus(QString());
          QMessageBox::warning(this, title,
                               QStringLiteral("The report could not be saved to %1: %2.")
                                   .arg(WhereText(path), QString::fromStdString(made->unsaved)));
          return;
        }
        QString said = to_file ? QStringLiteral("The report of the span shown was saved to %1")
                                     .arg(WhereText(path))
                               : QStringLiteral("The report of the span shown is on the clipboard");
        // A span without rows still gives a report, which is saved or copied like any other; the
        // status line only adds a note.
        if (answer.report->empty())
          said += QStringLiteral(" (nothing was recorded in the span, and the report says so)");
        // The clipboard is set here and not in the first function, because Qt's clipboard belongs
        // to the GUI thread.
        if (!to_file)
          QGuiApplication::clipboard()->setText(
              QString::fromUtf8(made->bytes.data(), static_cast<qsizetype>(made->bytes.size())));
        ShowStatus(said);
      });
  // A start that was refused leaves the status line as it is.
  if (started) ShowStatus(QStringLiteral("Gathering the report of the span shown..."));
}

}  // namespace zl
