// Saving the support desk's report from a window: the file asked for through a save dialog (a
// seam, so that tests name a path), the record flushed, read and the page written on a thread of
// the saver's own (a day of a 30-hop route takes a while to read, and the window's thread must
// not wait for it), then a box that says where the file is and offers to open its folder, or why
// it could not be saved.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "evidence/evidence_report.h"
#include "evidence/ui/report_record.h"

class QWidget;

namespace zl {

// What a save asks of the desktop; tests replace each.
struct ReportSaveDesktop {
  // The file to save to, `suggested` (a full path) offered; "" when the user cancels.
  std::function<QString(QWidget* parent, const QString& suggested)> choose_file;
  // Shows a folder in the desktop's file manager.
  std::function<void(const QUrl& folder)> open_folder;
  // Now, in UTC milliseconds: the file's name and the page's "made" line.
  std::function<int64_t()> now_ms;
};
// A QFileDialog, QDesktopServices and the system clock.
ReportSaveDesktop DesktopReportSave();
// Each part of `desktop` that is empty taken from DesktopReportSave().
ReportSaveDesktop CompletedReportSave(ReportSaveDesktop desktop);

struct ReportSaveJob {
  ReportRecord record;
  EvidenceRequest request;
  // Added to the Link Tests the record holds (a test that has not reached it yet).
  std::vector<LinkTestEntry> link_tests;
};

struct ReportSaveOutcome {
  std::string path;    // where the report is, or was to be
  std::string error;   // why it could not be saved; empty when it was
  bool empty = false;  // saved, but nothing of the host was recorded in the span
  bool saved() const { return error.empty(); }
};

// The save itself, on whichever thread calls it: the writer flushed, the span read from the
// record, the page written whole to path (or nothing left there).
ReportSaveOutcome SaveEvidenceReport(const ReportSaveJob& job, const std::string& path,
                                     int64_t made_ms);

// The program's version as the report names it ("1.0"), the same as --record's.
std::string ReportVersion();

// One save at a time for the window it belongs to.
class ReportSaver : public QObject {
  Q_OBJECT

 public:
  // parent: the window the save dialog and the boxes open over.
  ReportSaver(QWidget* parent, ReportSaveDesktop desktop);
  // Waits for a save under way (its thread only reads and writes files).
  ~ReportSaver() override;

  // Asks for the file (named after the host and now) and, unless the user cancels, saves there
  // off the window's thread. False when cancelled, or while a save is under way. When it ends,
  // its box is shown, then on_done runs with the outcome, on the window's thread.
  bool Save(ReportSaveJob job, std::function<void(const ReportSaveOutcome&)> on_done = {});
  bool Busy() const { return worker_.joinable() && !finished_; }
  // The last outcome's box while it is open, else null.
  QMessageBox* outcome_box() const { return box_; }
  // The folder of the last report saved, empty before one is.
  const QString& saved_folder() const { return saved_folder_; }
  const ReportSaveDesktop& desktop() const { return desktop_; }

 private:
  void Finished(const ReportSaveOutcome& outcome,
                const std::function<void(const ReportSaveOutcome&)>& on_done);
  void ShowOutcome(const ReportSaveOutcome& outcome, const std::string& host);

  QWidget* window_;
  ReportSaveDesktop desktop_;
  QPointer<QMessageBox> box_;
  QString saved_folder_;
  bool finished_ = true;
  std::jthread worker_;
};

// The box's texts (the window's and the tests' one source of them).
QString ReportSavedText(const ReportSaveOutcome& outcome, const QString& host);
QString ReportNotSavedText(const ReportSaveOutcome& outcome);

}  // namespace zl
