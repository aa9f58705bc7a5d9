#include "app/ui/link_test_side.h"

#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <algorithm>

#include "app/ui/main_window.h"
#include "linktest/link_report.h"
#include "linktest/ui/results_dialog.h"

namespace zl {

LinkTestSide::LinkTestSide(MainWindow& window, const LinkTestContext& context)
    : window_(window) {
  LinkTestContext own = context;
  own.window = this;
  runner_ = std::make_unique<LinkTestRunner>(own);
}

bool LinkTestSide::PutOffClose() {
  if (!runner_->Running() || modal_depth_ == 0) return false;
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
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    bool ours = false;
    for (QWidget* w = dialog; w && !ours; w = w->parentWidget()) ours = w == &window_;
    if (!ours) return;
    dialog->done(QDialog::Rejected);
  }
}

void LinkTestSide::SetProgressRange(int minimum, int maximum) {
  window_.RunOnWindowThread([&] { window_.progress_->setRange(minimum, maximum); });
}

void LinkTestSide::SetProgressPosition(int position) {
  window_.RunOnWindowThread([&] {
    QProgressBar* bar = window_.progress_;
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  });
}

void LinkTestSide::EnableListAndDropDown(bool enable) {
  window_.RunOnWindowThread([&] { window_.EnableListAndDropDown(enable); });
}

void LinkTestSide::HoldCommandButtons(bool hold) {
  window_.RunOnWindowThread([&] { window_.HoldCommandButtons(hold); });
}

bool LinkTestSide::EnableMenuItems(const std::vector<CommandId>& commands, bool enable) {
  bool found = false;
  window_.RunOnWindowThread([&] {
    for (CommandId id : commands) {
      if (QAction* item = window_.MenuItem(id)) {
        item->setEnabled(enable);
        found = true;
      }
    }
  });
  return found;
}

bool LinkTestSide::AdvancedMode() { return window_.Advanced(); }

void LinkTestSide::TogglePolling() { window_.TogglePolling(); }

VerdictAnswer LinkTestSide::ShowVerdict(const std::string& text, bool ask) {
  VerdictAnswer answer = VerdictAnswer::kNo;
  window_.RunOnWindowThread([&] {
    if (window_.workers_.Ended() || runner_->StopRequested()) return;
    QMessageBox box(ask ? QMessageBox::Information : QMessageBox::NoIcon, "Link Test Results",
                    ToQt(text), ask ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    &window_);
    box.setTextFormat(Qt::PlainText);
    if (ask) box.setDefaultButton(QMessageBox::Yes);
    box.setAccessibleName("Link Test Results");
    verdict_box_ = &box;
    ++modal_depth_;
    const int chosen = box.exec();
    --modal_depth_;
    verdict_box_ = nullptr;
    if (!ask)
      answer = VerdictAnswer::kOk;
    else if (chosen == QMessageBox::Yes && !runner_->StopRequested())
      answer = VerdictAnswer::kYes;
  });
  return answer;
}

void LinkTestSide::ShowResults(const LinkReportParts& report) {
  window_.RunOnWindowThread([&] {
    if (window_.workers_.Ended() || runner_->StopRequested()) return;
    last_report_ = LinkReportText(report);
    ++modal_depth_;
    const MainWindow::Options& o = window_.options_;
    RunResultsDialog(&window_, window_, *o.net.resolver, o.open_url, report, *window_.list_,
                     HostNameFromEntry(*window_.combo_), window_.base_units_,
                     window_.history_->Route(), o.history_factory);
    --modal_depth_;
  });
}

void LinkTestSide::LinkTestEnded() {
  window_.RunOnWindowThread([&] {
    if (!close_after_test_) return;
    close_after_test_ = false;
    QMetaObject::invokeMethod(
        &window_, [this] { window_.close(); }, Qt::QueuedConnection);
  });
}

}  // namespace zl
