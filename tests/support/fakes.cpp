#include "support/fakes.h"

#include <arpa/inet.h>
#include <poll.h>

#include <chrono>

#include "core/command_ids.h"
#include "platform/socket_error.h"
#include "probe/probe_command.h"

namespace zl::test {

IpAddress Ip(const std::string& text) { return ParseIpAddress(text).address; }

EchoReply SilentHost(const EchoOptions& options) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {IpAddress{}, 11010, 0};
    pollfd p{options.stop_fd, POLLIN, 0};
    if (::poll(&p, options.stop_fd >= 0 ? 1 : 0, static_cast<int>(left.count())) > 0)
      return {IpAddress{}, kEchoStopped, 0};
  }
}

void FakeResolver::AddHost(const std::string& name, const std::string& official,
                           std::vector<std::string> addresses) {
  std::lock_guard lock(mu_);
  HostLookup h;
  h.official_name = official;
  for (auto& a : addresses) h.addresses.push_back(Ip(a));
  forward_[name] = h;
}

void FakeResolver::AddReverse(const std::string& address, const std::string& name) {
  std::lock_guard lock(mu_);
  reverse_[Ip(address)] = name;
}

bool FakeResolver::GetHostByName(const std::string& name, HostLookup* out) const {
  std::lock_guard lock(mu_);
  ++forward_lookups;
  auto it = forward_.find(name);
  if (it == forward_.end()) {
    SetLastSocketError(kWsaHostNotFound);
    return false;
  }
  *out = it->second;
  return true;
}

bool FakeResolver::GetHostByAddr(const IpAddress& address, std::string* name) const {
  std::lock_guard lock(mu_);
  ++reverse_lookups;
  auto it = reverse_.find(address);
  if (it == reverse_.end()) {
    SetLastSocketError(kWsaHostNotFound);
    return false;
  }
  *name = it->second;
  return true;
}

class FakeEchoHandle : public EchoHandle {
 public:
  explicit FakeEchoHandle(FakeEchoService* s) : s_(s) {}
  int SendEcho(const EchoOptions& options, EchoReply* reply) override {
    FakeEchoService::Script script;
    {
      std::lock_guard lock(s_->mu_);
      s_->sent_.push_back(options);
      script = s_->script_;
    }
    *reply = script ? script(options) : EchoReply{IpAddress{}, 11010, 0};
    // Most scripts answer in milliseconds only: their round trip is that many microseconds too.
    if (reply->rtt_us == 0) reply->rtt_us = reply->rtt_ms * 1000;
    return reply->address.is_unspecified() ? 0 : 1;
  }

 private:
  FakeEchoService* s_;
};

std::unique_ptr<EchoHandle> FakeEchoService::Open() {
  if (!can_open) return nullptr;
  return std::make_unique<FakeEchoHandle>(this);
}

void FakeEchoService::SetScript(Script script) {
  std::lock_guard lock(mu_);
  script_ = std::move(script);
}

std::vector<EchoOptions> FakeEchoService::Sent() {
  std::lock_guard lock(mu_);
  return sent_;
}

void FakeWindow::SetStatusText(const std::string& text, bool) {
  std::lock_guard lock(mu_);
  statuses_.push_back(text);
}
void FakeWindow::EnableToolbarButton(CommandId command, bool enable) {
  if (on_toolbar_button) on_toolbar_button(command, enable);
  std::lock_guard lock(mu_);
  enabled_[command] = enable;
}
bool FakeWindow::IsToolbarButtonEnabled(CommandId command) {
  std::lock_guard lock(mu_);
  auto it = enabled_.find(command);
  return it == enabled_.end() ? true : it->second;
}
void FakeWindow::SetToolbarButtonImage(CommandId command, int image) {
  std::lock_guard lock(mu_);
  images_[command] = image;
}
void FakeWindow::SendCommand(CommandId command) {
  if (on_command) on_command(command);
}
void FakeWindow::WaitServingWorkers(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void FakeWindow::RunOnWindowThread(const std::function<void()>& fn) {
  ++window_calls;
  std::lock_guard lock(window_mu_);
  fn();
}
std::string FakeWindow::Status() {
  std::lock_guard lock(mu_);
  return statuses_.empty() ? "" : statuses_.back();
}
std::vector<std::string> FakeWindow::StatusHistory() {
  std::lock_guard lock(mu_);
  return statuses_;
}
int FakeWindow::ButtonImage(CommandId command) {
  std::lock_guard lock(mu_);
  auto it = images_.find(command);
  return it == images_.end() ? -1 : it->second;
}

FakeTraceSink::~FakeTraceSink() {
  traces_.CloseAndAbort();
  traces_.WaitIdle();
}
bool FakeTraceSink::OnTraceStart(const std::shared_ptr<TraceRequest>& request) {
  return traces_.Admit(request);
}
void FakeTraceSink::OnHop(const std::shared_ptr<TraceRequest>&, const HopReport& hop) {
  if (on_hop) on_hop(hop);
  window_.RunOnWindowThread([&] { OnTraceHop(window_, hop); });
}
void FakeTraceSink::PostEnd(const std::shared_ptr<TraceRequest>&, uint32_t end_code) {
  if (on_end) on_end();
  window_.RunOnWindowThread([&] { OnTraceEnd(window_, end_code); });
  ++ends;
}
void FakeTraceSink::OnTraceDone(const TraceRequest& request) { traces_.Done(request); }
void FakeTraceSink::WaitServingWorkers(const std::function<bool()>& done) {
  if (on_wait) on_wait();
  // The fake window serves calls on the worker's own thread, so a wait needs no serving: it
  // ends when a trace's last call (or anything the caller's condition reads) wakes it.
  traces_.Wait(done);
}

FakeLinkTestObserver::FakeLinkTestObserver(bool advanced) : advanced_(advanced) {
  for (CommandId id : {CommandId::kExit, CommandId::kAdvanced, CommandId::kUpdateServerList,
                       CommandId::kLatencyHistory})
    menu_items_[id] = true;
  if (advanced) menu_items_[CommandId::kCopy] = menu_items_[CommandId::kSettings] = true;
}
void FakeLinkTestObserver::SetStatusText(const std::string& text, bool paint_now) {
  if (on_status) on_status(text);
  window_->SetStatusText(text, paint_now);
}
void FakeLinkTestObserver::SetToolbarButtonImage(CommandId command, int image) {
  window_->SetToolbarButtonImage(command, image);
}
void FakeLinkTestObserver::RunOnWindowThread(const std::function<void()>& fn) {
  window_->RunOnWindowThread(fn);
}
void FakeLinkTestObserver::WaitServingWorkers(const std::function<bool()>& done) {
  window_->WaitServingWorkers(done);
}
void FakeLinkTestObserver::ListRows(const LinkTestRowChange& change) {
  ApplyRowChange(change, window_->List());
  if (on_rows) on_rows(change);
}
void FakeLinkTestObserver::SetProgressRange(int minimum, int maximum) {
  std::lock_guard lock(mu_);
  ranges_.emplace_back(minimum, maximum);
}
void FakeLinkTestObserver::SetProgressPosition(int position) {
  std::lock_guard lock(mu_);
  positions_.push_back({position, ranges_.empty() ? 100 : ranges_.back().second});
}
void FakeLinkTestObserver::SetProgressStep(const LinkTestStep& step) {
  std::lock_guard lock(mu_);
  steps_.push_back(step);
}
void FakeLinkTestObserver::TestStarted() {
  {
    std::lock_guard lock(mu_);
    list_enabled_ = false;
    holds_.push_back(true);
    for (CommandId id : kLinkTestLockedMenuCommands)
      if (auto item = menu_items_.find(id); item != menu_items_.end()) item->second = false;
  }
  for (CommandId id : kCommandButtons) window_->EnableToolbarButton(id, false);
}
void FakeLinkTestObserver::TestFinished() {
  {
    std::lock_guard lock(mu_);
    holds_.push_back(false);
    list_enabled_ = true;
    for (CommandId id : kLinkTestLockedMenuCommands)
      if (auto item = menu_items_.find(id); item != menu_items_.end()) item->second = true;
  }
  for (CommandId id : kCommandButtons) window_->EnableToolbarButton(id, true);
}
std::vector<bool> FakeLinkTestObserver::Holds() {
  std::lock_guard lock(mu_);
  return holds_;
}
VerdictAnswer FakeLinkTestObserver::ShowVerdict(const std::string& text, bool ask) {
  {
    std::lock_guard lock(mu_);
    verdicts_.push_back({text, ask});
  }
  if (answer) return answer(text, ask);
  return ask ? VerdictAnswer::kNo : VerdictAnswer::kOk;
}
void FakeLinkTestObserver::ShowResults(const LinkReportParts& report, const LinkTestOutcome&) {
  const std::string text = LinkReportText(report);
  {
    std::lock_guard lock(mu_);
    reports_.push_back(text);
  }
  if (on_results) on_results(text);
}
void FakeLinkTestObserver::TestEnded(const LinkTestOutcome&) {
  std::lock_guard lock(mu_);
  ++ended_;
}
std::vector<FakeLinkTestObserver::Verdict> FakeLinkTestObserver::Verdicts() {
  std::lock_guard lock(mu_);
  return verdicts_;
}
std::vector<std::string> FakeLinkTestObserver::Reports() {
  std::lock_guard lock(mu_);
  return reports_;
}
std::vector<std::pair<int, int>> FakeLinkTestObserver::ProgressRanges() {
  std::lock_guard lock(mu_);
  return ranges_;
}
std::vector<FakeLinkTestObserver::ProgressStep> FakeLinkTestObserver::ProgressPositions() {
  std::lock_guard lock(mu_);
  return positions_;
}
std::vector<LinkTestStep> FakeLinkTestObserver::ProgressSteps() {
  std::lock_guard lock(mu_);
  return steps_;
}
bool FakeLinkTestObserver::ListAndDropDownEnabled() {
  std::lock_guard lock(mu_);
  return list_enabled_;
}
std::map<CommandId, bool> FakeLinkTestObserver::MenuItems() {
  std::lock_guard lock(mu_);
  return menu_items_;
}
int FakeLinkTestObserver::Ended() {
  std::lock_guard lock(mu_);
  return ended_;
}

}  // namespace zl::test
