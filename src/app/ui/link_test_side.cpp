/*
 * Carries the Link Test's callbacks to the main window, mostly by handing a lambda to the window's
 * thread and waiting for it. TestStarted and TestFinished bracket the locks on the controls. While
 * a box or dialog is open the test waits inside that call, and modal_depth_ lets a close arriving
 * in the nested event loop see this. PutOffClose then ends the modals, and TestEnded closes the
 * window afterwards.
 */
#include "app/ui/link_test_side.h"

#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <algorithm>

#include "app/ui/qt_result_list.h"
#include "app/ui/window_recording.h"
#include "linktest/link_report.h"
#include "linktest/link_test_rows.h"
#include "linktest/ui/results_dialog.h"

namespace zl {

LinkTestSide::LinkTestSide(LinkTestControls& controls, Parts parts, const LinkTestContext& context)
    : controls_(controls), parts_(std::move(parts)) {
  LinkTestContext own = context;
  own.observer = this;
  own.advanced_mode = [&controls] { return controls.Advanced(); };
  runner_ = std::make_unique<LinkTestRunner>(own);
}

bool LinkTestSide::PutOffClose() {
  if (!runner_->Running() || modal_depth_ == 0) return false;
  // The stop is requested before the modals end, so that ShowVerdict, coming back from exec(),
  // already sees it.
  runner_->RequestStop();
  close_after_test_ = true;
  DismissModals();
  return true;
}

void LinkTestSide::DismissModals() {
  if (verdict_box_) verdict_box_->done(QMessageBox::No);
  // The results dialog and what it opened over itself, topmost first. done() rather than
  // reject(): a dialog may give Escape a meaning of its own.
  for (int i = 0; i < 8; ++i) {
    // Asked anew each turn, as ending the topmost dialog uncovers the one beneath. Without a modal
    // dialog, ours stays false and the loop ends.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    bool ours = false;
    // Only a dialog whose parent chain reaches the window is ended.
    for (QWidget* w = dialog; w && !ours; w = w->parentWidget()) ours = w == parts_.window;
    if (!ours) return;
    dialog->done(QDialog::Rejected);
  }
}

void LinkTestSide::SetStatusText(const std::string& text, bool paint_now) {
  parts_.status->SetStatusText(text, paint_now);
}

void LinkTestSide::SetToolbarButtonImage(CommandId command, int image) {
  controls_.SetToolbarButtonImage(command, image);
}

void LinkTestSide::RunOnWindowThread(const std::function<void()>& fn) {
  controls_.RunOnWindowThread(fn);
}

void LinkTestSide::WaitServingWorkers(const std::function<bool()>& done) {
  controls_.WaitServingWorkers(done);
}

void LinkTestSide::ListRows(const LinkTestRowChange& change) {
  // Already on the window's thread.
  ApplyRowChange(change, *parts_.list);
}

void LinkTestSide::TestStarted() {
  controls_.RunOnWindowThread([&] {
    controls_.EnableListAndDropDown(false);
    controls_.HoldCommandButtons(true);
  });
  menu_grayed_ = EnableLockedMenuItems(false);
  for (CommandId id : kCommandButtons) controls_.EnableToolbarButton(id, false);
}

bool LinkTestSide::EnableLockedMenuItems(bool enable) {
  bool found = false;
  // Capturing found by reference works because the call returns only after the lambda has run.
  controls_.RunOnWindowThread([&] {
    for (CommandId id : kLinkTestLockedMenuCommands) {
      if (QAction* item = controls_.MenuItem(id)) {
        item->setEnabled(enable);
        found = true;
      }
    }
  });
  return found;
}

void LinkTestSide::SetProgressRange(int minimum, int maximum) {
  controls_.RunOnWindowThread([&] { parts_.progress->setRange(minimum, maximum); });
}

void LinkTestSide::SetProgressPosition(int position) {
  controls_.RunOnWindowThread([&] {
    QProgressBar* bar = parts_.progress;
    // QProgressBar ignores a value outside its range: unclamped, 31 in a range of 0 to 30 would
    // leave the bar where it was instead of filling it.
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  });
}

VerdictAnswer LinkTestSide::ShowVerdict(const std::string& text, bool ask) {
  VerdictAnswer answer = VerdictAnswer::kNo;
  controls_.RunOnWindowThread([&] {
    // Returning here leaves the answer at kNo, even for a verdict that asks nothing.
    if (controls_.WorkersEnded() || runner_->StopRequested()) return;
    QMessageBox box(ask ? QMessageBox::Information : QMessageBox::NoIcon, "Link Test Results",
                    ToQt(text), ask ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    parts_.window);
    box.setTextFormat(Qt::PlainText);
    if (ask) box.setDefaultButton(QMessageBox::Yes);
    box.setAccessibleName("Link Test Results");
    verdict_box_ = &box;
    ++modal_depth_;
    const int chosen = box.exec();
    --modal_depth_;
    verdict_box_ = nullptr;
    // A box that asks nothing yields kOk however it ended; a Yes counts only if no stop was
    // requested meanwhile.
    if (!ask)
      answer = VerdictAnswer::kOk;
    else if (chosen == QMessageBox::Yes && !runner_->StopRequested())
      answer = VerdictAnswer::kYes;
  });
  return answer;
}

void LinkTestSide::ShowResults(const LinkReportParts& report, const LinkTestOutcome& outcome) {
  controls_.RunOnWindowThread([&] {
    if (controls_.WorkersEnded() || runner_->StopRequested()) return;
    // Stored before the dialog opens, so LastReport has it while the dialog is still up.
    last_report_ = LinkReportText(report);
    ++modal_depth_;
    // The record gets the test only once it has ended; the report saved from the dialog has it
    // from here.
    RunResultsDialog(parts_.window, *parts_.status, *parts_.resolver, parts_.open_url, report,
                     *parts_.list, HostNameFromEntry(*parts_.combo), parts_.units,
                     parts_.charts->Route(), parts_.history_factory,
                     RecordedLinkTest(outcome, UtcNowMs()));
    --modal_depth_;
  });
}

void LinkTestSide::TestFinished() {
  controls_.RunOnWindowThread([&] {
    // The hold goes first, since nothing enables the command buttons while it lasts, and the loop
    // below has to.
    controls_.HoldCommandButtons(false);
    controls_.EnableListAndDropDown(true);
  });
  if (menu_grayed_) EnableLockedMenuItems(true);
  menu_grayed_ = false;
  for (CommandId id : kCommandButtons) controls_.EnableToolbarButton(id, true);
}

void LinkTestSide::TestEnded(const LinkTestOutcome& outcome) {
  // Already on the window's thread.
  if (parts_.record_outcome) parts_.record_outcome(outcome);
  if (!close_after_test_) return;
  // Cleared so that a later test does not close the window too.
  close_after_test_ = false;
  // Queued, so that this callback returns before closeEvent runs and stops the runner.
  QMetaObject::invokeMethod(
      parts_.window, [this] { parts_.window->close(); }, Qt::QueuedConnection);
}

}  // namespace zl
