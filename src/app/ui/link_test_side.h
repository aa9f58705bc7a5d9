// The Link Test's side of the main window: the test's runner, and the window as an observer of
// the test (the test's rows mirrored in the list, figures and all, its status texts, the
// progress bar, the locks on the list, the drop-down, the buttons and the menus while it runs,
// the verdict box, the results dialog, the outcome handed to the record), and a close asked
// from inside the test's own box or dialog.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/chart_windows.h"
#include "app/ui/link_test_controls.h"
#include "core/host_combo.h"
#include "core/result_list.h"
#include "core/status_line.h"
#include "history/view/history_window_factory.h"
#include "linktest/link_test_observer.h"
#include "linktest/link_test_thread.h"
#include "platform/resolver.h"
#include "widgets/url_opener.h"

namespace zl {

class LinkTestSide : public LinkTestObserver {
 public:
  // The parts of the main window the test shows itself in; the window owns them all and
  // outlives the side.
  struct Parts {
    QWidget* window = nullptr;  // the boxes' and the dialog's parent, closed after a test
    QProgressBar* progress = nullptr;
    StatusLine* status = nullptr;  // the test's status texts, and the results dialog's lookups'
    ResultList* list = nullptr;    // where the test's rows are mirrored; the results dialog's
    HostCombo* combo = nullptr;    // the host the results dialog names
    LatencyHistoryWindows* charts = nullptr;  // the route's chart
    const Resolver* resolver = nullptr;       // the dialog's host information
    UrlOpener open_url;
    HistoryWindowFactory history_factory;
    DialogBaseUnits units;
    // Given what each test came to, as it ends: the record keeps it.
    std::function<void(const LinkTestOutcome&)> record_outcome;
  };
  LinkTestSide(LinkTestControls& controls, Parts parts, const LinkTestContext& context);

  LinkTestRunner& Runner() { return *runner_; }
  bool Running() const { return runner_->Running(); }
  // A close asked while the test's own box or dialog is open, which the test waits for, cannot
  // wait for the test there: the test is asked to stop, the box ends (as No) and the dialog too,
  // and the window closes again once the test has put the user's settings back. True when the
  // close is put off so.
  bool PutOffClose();
  // The report of the last test that reached its results dialog.
  const std::string& LastReport() const { return last_report_; }

  // LinkTestObserver.
  void SetStatusText(const std::string& text, bool paint_now = false) override;
  void SetToolbarButtonImage(CommandId command, int image) override;
  void RunOnWindowThread(const std::function<void()>& fn) override;
  void WaitServingWorkers(const std::function<bool()>& done) override;
  void ListRows(const LinkTestRowChange& change) override;
  void TestStarted() override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressPosition(int position) override;
  // The bar alone shows the test's progress; the status line says what it is doing.
  void SetProgressStep(const LinkTestStep&) override {}
  VerdictAnswer ShowVerdict(const std::string& text, bool ask) override;
  void ShowResults(const LinkReportParts& report, const LinkTestOutcome& outcome) override;
  void TestFinished() override;
  void TestEnded(const LinkTestOutcome& outcome) override;

 private:
  // Ends the verdict box (as No) and the results dialog with what it opened.
  void DismissModals();
  // Enables or grays the items of kLinkTestLockedMenuCommands that the mode has; false when it
  // has none of them.
  bool EnableLockedMenuItems(bool enable);

  LinkTestControls& controls_;
  const Parts parts_;
  int modal_depth_ = 0;  // the test's box or dialog is open on the window's thread
  QPointer<QMessageBox> verdict_box_;
  bool close_after_test_ = false;
  // TestStarted grayed menu items, which TestFinished gives back; both on the test's thread.
  bool menu_grayed_ = false;
  std::string last_report_;
  // Last: its destructor stops a running test, which still calls the members above.
  std::unique_ptr<LinkTestRunner> runner_;
};

}  // namespace zl
