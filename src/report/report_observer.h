// The terminal as an observer of the Link Test (`zephlink --report`): the progress line with
// the test's steps and status texts, and the verdict's question answered as the command line
// asked (Yes with --extended). It shows no rows and no buttons; the test's steps, which a
// window carries out on its thread, are carried out one at a time under a lock of its own.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "linktest/link_test_observer.h"
#include "report/progress_line.h"

namespace zl {

class ReportObserver : public LinkTestObserver {
 public:
  // progress: where the steps and status texts are shown; null for nowhere. It outlives the
  // observer.
  ReportObserver(bool extended, ProgressLine* progress)
      : extended_(extended), progress_(progress) {}

  // The test has made its last call.
  bool Ended();
  // The last status text. How the test went is its outcome, not this; this says in the
  // window's words why a test had no verdict.
  std::string LastStatus();

  // PollPort.
  void SetStatusText(const std::string& text, bool paint_now = false) override;
  void SetToolbarButtonImage(CommandId, int) override {}
  // Runs fn under the steps' lock, which the thread that holds it may take again.
  void RunOnWindowThread(const std::function<void()>& fn) override;
  // Waits until done() is true, looking again after every step. Never called from inside a
  // step: the test, its polling and its trace wait only outside them.
  void WaitServingWorkers(const std::function<bool()>& done) override;

  // LinkTestObserver.
  // Nobody types into a terminal's list: nothing to lock.
  void TestStarted() override {}
  // No bar: the steps say where the test stands.
  void SetProgressRange(int, int) override {}
  void SetProgressPosition(int) override {}
  void ListRows(const LinkTestRowChange&) override {}
  void SetProgressStep(const LinkTestStep& step) override;
  // The simple mode: every verdict comes here, so the question's text is the verdict.
  VerdictAnswer ShowVerdict(const std::string& text, bool ask) override;
  // Nobody to show the dialog to: the report is in the test's outcome.
  void ShowResults(const LinkReportParts&, const LinkTestOutcome&) override {}
  void TestFinished() override {}
  void TestEnded(const LinkTestOutcome& outcome) override;

 private:
  const bool extended_;
  // The test's steps, one at a time: the test's thread, its polling's and its trace's.
  std::recursive_mutex step_mu_;
  // Guards steps_ and wakes the waits after each step.
  std::mutex wait_mu_;
  std::condition_variable stepped_;
  unsigned steps_ = 0;
  // Guards the progress line, the last status and ended_: the steps come from the test's
  // thread, the status texts from the polling thread and the trace's too.
  std::mutex mu_;
  ProgressLine* const progress_;
  std::string last_status_;
  bool ended_ = false;
};

}  // namespace zl
