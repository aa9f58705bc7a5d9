/*
 * Carries out the test's steps one at a time, waking the waiting threads after each, and keeps the
 * last status text and the end of the test under a separate lock.
 */
#include "report/report_observer.h"

namespace zl {

void ReportObserver::SetStatusText(const std::string& text, bool) {
  std::lock_guard lock(mu_);
  last_status_ = text;
  if (progress_) progress_->Status(text);
}

std::string ReportObserver::LastStatus() {
  std::lock_guard lock(mu_);
  return last_status_;
}

void ReportObserver::RunOnWindowThread(const std::function<void()>& fn) {
  {
    std::lock_guard step(step_mu_);
    fn();
  }
  {
    // Taken once fn is done: a waiter that has just found done() false is asleep by then, so it
    // cannot miss the wake-up.
    std::lock_guard lock(wait_mu_);
    ++steps_;
  }
  stepped_.notify_all();
}

void ReportObserver::WaitServingWorkers(const std::function<bool()>& done) {
  std::unique_lock lock(wait_mu_);
  // done() is called with wait_mu_ held, so it must not run a step itself: that would lock
  // wait_mu_ again.
  stepped_.wait(lock, done);
}

bool ReportObserver::Ended() {
  std::lock_guard lock(mu_);
  return ended_;
}

void ReportObserver::SetProgressStep(const LinkTestStep& step) {
  std::lock_guard lock(mu_);
  if (progress_) progress_->Step(step);
}

VerdictAnswer ReportObserver::ShowVerdict(const std::string&, bool ask) {
  if (!ask) return VerdictAnswer::kOk;
  return extended_ ? VerdictAnswer::kYes : VerdictAnswer::kNo;
}

void ReportObserver::TestEnded(const LinkTestOutcome&) {
  std::lock_guard lock(mu_);
  ended_ = true;
}

}  // namespace zl
