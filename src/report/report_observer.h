// The terminal as an observer of the Link Test (`zephlink --report`): the progress line with
// the test's steps and status texts, and the verdict's question answered as the command line
// asked (Yes with --extended).
#pragma once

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

  // A status text of the test's probes, for the progress line; from any thread.
  void Status(const std::string& text);
  // The test has made its last call.
  bool Ended();

  // LinkTestObserver.
  // Nobody types into a terminal's list: nothing to lock.
  void TestStarted() override {}
  // No bar: the steps say where the test stands.
  void SetProgressRange(int, int) override {}
  void SetProgressPosition(int) override {}
  void SetProgressStep(const LinkTestStep& step) override;
  // The simple mode: every verdict comes here, so the question's text is the verdict.
  VerdictAnswer ShowVerdict(const std::string& text, bool ask) override;
  // Nobody to show the dialog to: the report is in the test's outcome.
  void ShowResults(const LinkReportParts&) override {}
  void TestFinished() override {}
  void TestEnded(const LinkTestOutcome& outcome) override;

 private:
  const bool extended_;
  // Guards the progress line and ended_: the steps come from the test's thread, the status
  // texts from the polling thread and the trace's too.
  std::mutex mu_;
  ProgressLine* const progress_;
  bool ended_ = false;
};

}  // namespace zl
