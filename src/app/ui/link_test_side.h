// The Link Test's side of the main window: the test's runner, and what the test does to the
// window while it runs (the progress bar, the locks on the list, the drop-down, the buttons and
// the menus, the verdict box and the results dialog), and a close asked from inside the test's
// own box or dialog.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "linktest/link_test_thread.h"
#include "linktest/link_test_window.h"

namespace zl {

class MainWindow;

class LinkTestSide : public LinkTestWindow {
 public:
  LinkTestSide(MainWindow& window, const LinkTestContext& context);

  LinkTestRunner& Runner() { return *runner_; }
  bool Running() const { return runner_->Running(); }
  // A close asked while the test's own box or dialog is open, which the test waits for, cannot
  // wait for the test there: the test is asked to stop, the box ends (as No) and the dialog too,
  // and the window closes again once the test has put the user's settings back. True when the
  // close is put off so.
  bool PutOffClose();
  // The report of the last test that reached its results dialog.
  const std::string& LastReport() const { return last_report_; }

  // LinkTestWindow.
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressPosition(int position) override;
  // The bar alone shows the test's progress; the status line says what it is doing.
  void SetProgressStep(const LinkTestStep&) override {}
  void EnableListAndDropDown(bool enable) override;
  void HoldCommandButtons(bool hold) override;
  bool EnableMenuItems(const std::vector<CommandId>& commands, bool enable) override;
  bool AdvancedMode() override;
  void TogglePolling() override;
  VerdictAnswer ShowVerdict(const std::string& text, bool ask) override;
  void ShowResults(const LinkReportParts& report) override;
  void LinkTestEnded() override;

 private:
  // Ends the verdict box (as No) and the results dialog with what it opened.
  void DismissModals();

  MainWindow& window_;
  int modal_depth_ = 0;  // the test's box or dialog is open on the window's thread
  QPointer<QMessageBox> verdict_box_;
  bool close_after_test_ = false;
  std::string last_report_;
  // Last: its destructor stops a running test, which still calls the members above.
  std::unique_ptr<LinkTestRunner> runner_;
};

}  // namespace zl
