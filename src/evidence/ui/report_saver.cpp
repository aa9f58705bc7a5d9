/*
 * Saves a report in two halves. Save() runs on the window's thread: it settles the time and the
 * path, then starts a worker that runs SaveEvidenceReport() on its own copies of the job and path.
 * The worker touches none of the saver's members; it posts the outcome back through the event
 * queue, where finished_ is set, the box is shown and the caller's callback runs. So finished_,
 * box_ and saved_folder_ are used on the window's thread alone and need no lock.
 */
#include "evidence/ui/report_saver.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <utility>

#include "cli/command_line.h"
#include "evidence/evidence_html.h"
#include "evidence/evidence_words.h"
#include "evidence/report_file.h"
#include "record/record_reader.h"
#include "record/sample_sink.h"

namespace zl {
namespace {

// Gives a clause without a final full stop, because ReportNotSavedText() puts it after a colon and
// adds the stop itself. kOk and kUnreadable both fall through to the general text at the end.
std::string NotReadable(const std::string& file, RecordOpenResult result,
                        const RecordReader& reader) {
  switch (result) {
    case RecordOpenResult::kOk:
      break;
    case RecordOpenResult::kMissing:
      return "nothing has been recorded yet (the record is kept while \"Keep a record of "
             "polling\" is on in the settings)";
    case RecordOpenResult::kDamaged:
      return "the record at " + file + " is damaged (" + reader.ErrorMessage() + ")";
    case RecordOpenResult::kNewer:
      return "the record at " + file + " was written by a newer version of Zephlink";
    case RecordOpenResult::kForeign:
      return file + " is not a record of Zephlink";
    case RecordOpenResult::kUnreadable:
      break;
  }
  return "the record at " + file + " could not be read: " + reader.ErrorMessage();
}

QString DefaultFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The system may name a documents folder that does not exist, so it is checked on the disk
  // before the home folder takes its place.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  return folder;
}

}  // namespace

std::string ReportVersion() {
  std::string v = VersionText();  // "Zephlink 1.2.3\n"
  // Nine is the length of the prefix with its space, so "Zephlink 1.2.3\n" becomes "1.2.3" once
  // the loop below has dropped the line end. Text without the prefix keeps its start.
  if (v.starts_with("Zephlink ")) v.erase(0, 9);
  while (!v.empty() && v.back() == '\n') v.pop_back();
  return v;
}

ReportSaveDesktop DesktopReportSave() {
  ReportSaveDesktop desktop;
  desktop.choose_file = [](QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, QStringLiteral("Save a Report"));
    dialog.setAccessibleName(dialog.windowTitle());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Web pages (*.html)"), QStringLiteral("All files (*)")});
    // A name typed without an extension gets this one: "report" is saved as "report.html".
    dialog.setDefaultSuffix(QStringLiteral("html"));
    // The suggestion is a full path, so it is split: its folder opens the dialog and its last part
    // fills the name field.
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
  };
  desktop.open_folder = [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
  desktop.now_ms = [] { return UtcNowMs(); };
  return desktop;
}

ReportSaveDesktop CompletedReportSave(ReportSaveDesktop desktop) {
  ReportSaveDesktop system = DesktopReportSave();
  // An empty std::function throws when called, so each gap is filled here, and the saver can call
  // all three without testing them.
  if (!desktop.choose_file) desktop.choose_file = std::move(system.choose_file);
  if (!desktop.open_folder) desktop.open_folder = std::move(system.open_folder);
  if (!desktop.now_ms) desktop.now_ms = std::move(system.now_ms);
  return desktop;
}

ReportSaveOutcome SaveEvidenceReport(const ReportSaveJob& job, const std::string& path,
                                     int64_t made_ms) {
  ReportSaveOutcome outcome;
  outcome.path = path;
  if (job.record.file.empty()) {
    outcome.error = "Zephlink keeps no record to make the report from";
    return outcome;
  }
  // What the program handed its writer up to now is in the file before it is read.
  if (job.record.writer) job.record.writer->Flush();
  RecordReader reader;
  // Opened only after the flush above: the writer may still be at work on the same file, and what
  // it held back until then would be missing from the report.
  const RecordOpenResult opened = reader.Open(job.record.file, RecordReadMode::kBesideWriter);
  if (opened != RecordOpenResult::kOk) {
    outcome.error = NotReadable(job.record.file, opened, reader);
    return outcome;
  }
  // No report means that reading failed, not that the span was empty; an empty span still gives a
  // report, which is saved and marked below.
  std::optional<EvidenceReport> report = GatherEvidence(reader, job.request);
  if (!report) {
    outcome.error = NotReadable(job.record.file, RecordOpenResult::kUnreadable, reader);
    return outcome;
  }
  reader.Close();
  for (const LinkTestEntry& test : job.link_tests) {
    // Puts the test before the first entry with a later time, which keeps a list sorted by time in
    // order. With entries at 10, 20 and 30, a test at 20 goes between 20 and 30, after its equal.
    auto at = std::find_if(report->link_tests.begin(), report->link_tests.end(),
                           [&](const LinkTestEntry& t) { return t.time_ms > test.time_ms; });
    report->link_tests.insert(at, test);
  }
  // Asked after the job's own tests are merged in, so that they count as content too.
  outcome.empty = report->empty();
  outcome.error = SaveReportFile(path, WriteEvidenceHtml(*report, made_ms));
  return outcome;
}

QString ReportSavedText(const ReportSaveOutcome& outcome, const QString& host) {
  QString text = QStringLiteral("The report is saved in %1.")
                     .arg(QDir::toNativeSeparators(QString::fromStdString(outcome.path)));
  if (outcome.empty)
    text += QStringLiteral("\n\nNothing of %1 was recorded in that span: the report says so.")
                .arg(host);
  return text;
}

QString ReportNotSavedText(const ReportSaveOutcome& outcome) {
  // Both texts go in through one arg() call. With two chained calls, a "%2" inside the path would
  // be taken for the place of the error.
  return QStringLiteral("The report could not be saved in %1: %2.")
      .arg(QDir::toNativeSeparators(QString::fromStdString(outcome.path)),
           QString::fromStdString(outcome.error));
}

ReportSaver::ReportSaver(QWidget* parent, ReportSaveDesktop desktop)
    : QObject(parent), window_(parent), desktop_(CompletedReportSave(std::move(desktop))) {}

ReportSaver::~ReportSaver() = default;  // the worker joins; what it posted goes with this

bool ReportSaver::Save(ReportSaveJob job, std::function<void(const ReportSaveOutcome&)> on_done) {
  if (Busy()) return false;
  // Read once, before the dialog opens, so the suggested name and the time written in the page
  // agree however long the user takes to choose.
  const int64_t now_ms = desktop_.now_ms();
  const QString suggested = (saved_folder_.isEmpty() ? DefaultFolder() : saved_folder_) +
                            QLatin1Char('/') +
                            QString::fromStdString(EvidenceFileName(job.request.host, now_ms));
  // The dialog serves events while it is open: what it returns is all this call relies on.
  const QString chosen = desktop_.choose_file(window_, suggested);
  // Busy() is asked again because another Save() may have started from an event served while the
  // dialog was open.
  if (chosen.isEmpty() || Busy()) return false;
  if (worker_.joinable()) worker_.join();  // the last save's thread, long done
  // Cleared before the thread starts, so Busy() holds from here until the posted call below sets
  // it again. The thread stays joinable after its work ends, which is why Busy() needs this flag
  // as well.
  finished_ = false;
  worker_ = std::jthread([this, job = std::move(job), path = chosen.toStdString(), now_ms,
                          on_done = std::move(on_done)] {
    const ReportSaveOutcome outcome = SaveEvidenceReport(job, path, now_ms);
    const std::string host = job.request.host;
    // Queued to the saver's thread, with the saver as context: if it is destroyed first, Qt drops
    // the call and neither the box nor on_done comes. The flag is set before both, so on_done may
    // start the next save.
    QMetaObject::invokeMethod(
        this,
        [this, outcome, host, on_done] {
          finished_ = true;
          ShowOutcome(outcome, host);
          if (on_done) on_done(outcome);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void ReportSaver::ShowOutcome(const ReportSaveOutcome& outcome, const std::string& host) {
  // At most one outcome box stays open; the older one deletes itself on closing.
  if (box_) box_->close();
  auto* box = new QMessageBox(window_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QStringLiteral("Save a Report"));
  box->setAccessibleName(box->windowTitle());
  box->setTextFormat(Qt::PlainText);  // paths and hosts are text, whatever they hold
  if (outcome.saved()) {
    const QFileInfo file(QString::fromStdString(outcome.path));
    // Only a save that succeeded moves the folder that the next one suggests.
    saved_folder_ = file.absolutePath();
    box->setIcon(QMessageBox::Information);
    box->setText(ReportSavedText(outcome, QString::fromStdString(host)));
    QPushButton* open = box->addButton(QStringLiteral("&Open Folder"), QMessageBox::ActionRole);
    open->setAccessibleName(QStringLiteral("Open Folder"));
    const QUrl folder = QUrl::fromLocalFile(saved_folder_);
    connect(open, &QPushButton::clicked, this, [this, folder] { desktop_.open_folder(folder); });
    box->addButton(QMessageBox::Close)->setAccessibleName(QStringLiteral("Close"));
  } else {
    box->setIcon(QMessageBox::Warning);
    box->setText(ReportNotSavedText(outcome));
    box->addButton(QMessageBox::Close)->setAccessibleName(QStringLiteral("Close"));
  }
  box->setAccessibleDescription(box->text());
  box_ = box;
  // open() returns at once, unlike exec(), so on_done runs while the box is still on the screen.
  // Once the box is deleted, the QPointer reads as null.
  box->open();
}

}  // namespace zl
