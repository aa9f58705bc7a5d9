#include "report/report_observer.h"

namespace zl {

void ReportObserver::Status(const std::string& text) {
  std::lock_guard lock(mu_);
  if (progress_) progress_->Status(text);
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
