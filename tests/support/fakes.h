// In-memory stand-ins for the window, the network and the resolver, for tests of the logic.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/call_lock.h"
#include "core/memory_host_combo.h"
#include "core/memory_result_list.h"
#include "core/window_port.h"
#include "linktest/link_test_observer.h"
#include "linktest/link_test_rows.h"
#include "platform/echo_service.h"
#include "platform/resolver.h"
#include "probe/trace_gate.h"
#include "probe/trace_worker.h"

namespace zl::test {

// An address as text (either family).
IpAddress Ip(const std::string& text);

class FakeResolver : public Resolver {
 public:
  // name -> (canonical name, addresses); address -> name.
  void AddHost(const std::string& name, const std::string& official,
               std::vector<std::string> addresses);
  void AddReverse(const std::string& address, const std::string& name);
  bool GetHostByName(const std::string& name, HostLookup* out) const override;
  bool GetHostByAddr(const IpAddress& address, std::string* name) const override;
  mutable int forward_lookups = 0;
  mutable int reverse_lookups = 0;

 private:
  mutable std::mutex mu_;
  std::map<std::string, HostLookup> forward_;
  std::map<IpAddress, std::string> reverse_;
};

// A scripted echo service: a function decides each echo's answer, and every echo is recorded.
// An answer scripted with rtt_ms alone gets rtt_us = rtt_ms * 1000.
class FakeEchoService : public EchoService {
 public:
  using Script = std::function<EchoReply(const EchoOptions&)>;
  explicit FakeEchoService(Script script = nullptr) : script_(std::move(script)) {}
  std::unique_ptr<EchoHandle> Open() override;
  void SetScript(Script script);
  std::vector<EchoOptions> Sent();
  bool can_open = true;

 private:
  friend class FakeEchoHandle;
  std::mutex mu_;
  Script script_;
  std::vector<EchoOptions> sent_;
};

// The answer of a host that never answers: nothing until the echo's time-out, or until its
// stop descriptor says the caller stopped waiting (kEchoStopped).
EchoReply SilentHost(const EchoOptions& options);

// A CallLock of a plain mutex.
class MutexCallLock : public CallLock {
 public:
  void Lock() override { mu_.lock(); }
  void Unlock() override { mu_.unlock(); }

 private:
  std::mutex mu_;
};

// Holds the lock of the controls below; a base of theirs so that it is made before them.
struct OwnCallLock {
  MutexCallLock call_lock;
};

// The window's list and drop-down in memory, each call under a lock of its own: the polling
// thread, a trace and the test call them at once.
class FakeResultList : private OwnCallLock, public MemoryResultList {
 public:
  FakeResultList() : MemoryResultList(&call_lock) {}
  void SetColumnWidth(int column, int pixels) override {
    ++width_changes;
    MemoryResultList::SetColumnWidth(column, pixels);
  }
  std::atomic<int> width_changes{0};  // the columns' widths are the user's: who changes them
};

// A row of a host at an address, as a lookup lists it, with a rating.
inline ListedRow HostRow(std::string host, std::string address, int rating = kNoImage) {
  ListedRow row;
  row.host_name = std::move(host);
  row.address = std::move(address);
  row.rating = rating;
  return row;
}

class FakeHostCombo : private OwnCallLock, public MemoryHostCombo {
 public:
  FakeHostCombo() : MemoryHostCombo(&call_lock) {}
};

// The main window in memory. Commands go to the handler the test installs.
class FakeWindow : public MainWindowPort {
 public:
  ResultList& List() override { return list; }
  HostCombo& Combo() override { return combo; }
  void SetStatusText(const std::string& text, bool paint_now = false) override;
  void EnableToolbarButton(CommandId command, bool enable) override;
  bool IsToolbarButtonEnabled(CommandId command) override;
  void SetToolbarButtonImage(CommandId command, int image) override;
  void SendCommand(CommandId command) override;
  void WaitServingWorkers(const std::function<bool()>& done) override;
  void RunOnWindowThread(const std::function<void()>& fn) override;

  std::string Status();
  std::vector<std::string> StatusHistory();
  int ButtonImage(CommandId command);

  FakeResultList list;
  FakeHostCombo combo;
  std::function<void(CommandId)> on_command;
  // Called with every toolbar button change, on the caller's thread, before it is made.
  std::function<void(CommandId, bool)> on_toolbar_button;
  std::atomic<int> window_calls{0};  // RunOnWindowThread calls so far

 private:
  std::mutex mu_;
  std::recursive_mutex window_mu_;
  std::vector<std::string> statuses_;
  std::map<CommandId, bool> enabled_;
  std::map<CommandId, int> images_;
};

// Where a trace started on the fake window reports: each hop becomes its row, and the end is
// handled (status text, buttons) before the trace counts as finished, as a window's queue would.
// Like a window, it admits each trace before its worker runs and, when it goes, aborts those
// still running and waits for each one's last call.
class FakeTraceSink : public TraceSink {
 public:
  explicit FakeTraceSink(FakeWindow& window) : window_(window) {}
  ~FakeTraceSink() override;
  bool OnTraceStart(const std::shared_ptr<TraceRequest>& request) override;
  void OnHop(const std::shared_ptr<TraceRequest>& request, const HopReport& hop) override;
  void PostEnd(const std::shared_ptr<TraceRequest>& request, uint32_t end_code) override;
  void OnTraceDone(const TraceRequest& request) override;
  void WaitServingWorkers(const std::function<bool()>& done) override;
  // Called with each hop before its row is added, on the trace's thread.
  std::function<void(const HopReport&)> on_hop;
  // Called when a wait begins (an abort waits for the trace to end).
  std::function<void()> on_wait;
  // Called on the trace's thread when it reports its end, before the end is handled: the trace
  // has listed its last row but has not finished yet.
  std::function<void()> on_end;
  // End reports handled so far.
  std::atomic<int> ends{0};

 private:
  FakeWindow& window_;
  TraceGate traces_;
};

// The main window as an observer of the Link Test, in memory: the view mode's menu items, a
// progress bar, the list and drop-down switch and the buttons' hold, which it locks as a window
// does, and the verdict box and results dialog, which record what they were given and answer as
// the test scripts.
class FakeLinkTestObserver : public LinkTestObserver {
 public:
  explicit FakeLinkTestObserver(bool advanced);
  // The mode, as the test's context asks it.
  bool Advanced() const { return advanced_; }
  // Mirrors the test's rows, status texts, button pictures and locks into `window` (as the main
  // window's observer does) and carries out the test's steps on its thread; by default into a
  // window of its own. Set before the test starts.
  void MirrorInto(FakeWindow& window) { window_ = &window; }
  FakeWindow& Window() { return *window_; }

  // PollPort.
  void SetStatusText(const std::string& text, bool paint_now = false) override;
  void SetToolbarButtonImage(CommandId command, int image) override;
  void RunOnWindowThread(const std::function<void()>& fn) override;
  void WaitServingWorkers(const std::function<bool()>& done) override;

  void ListRows(const LinkTestRowChange& change) override;
  void TestStarted() override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressPosition(int position) override;
  void SetProgressStep(const LinkTestStep& step) override;
  VerdictAnswer ShowVerdict(const std::string& text, bool ask) override;
  // Records the report's text, header and body, as the dialog would be given it.
  void ShowResults(const LinkReportParts& report, const LinkTestOutcome& outcome) override;
  void TestFinished() override;
  void TestEnded(const LinkTestOutcome& outcome) override;

  struct Verdict {
    std::string text;
    bool ask = false;
  };
  std::vector<Verdict> Verdicts();
  std::vector<std::string> Reports();
  std::vector<std::pair<int, int>> ProgressRanges();
  struct ProgressStep {
    int position;
    int maximum;  // of the range in force
  };
  std::vector<ProgressStep> ProgressPositions();
  // Every step told, in order.
  std::vector<LinkTestStep> ProgressSteps();
  bool ListAndDropDownEnabled();
  // Every hold and release of the command buttons, in order.
  std::vector<bool> Holds();
  // The enabled state of the menu bar's items, by command: the mode's File, Edit and Options
  // items.
  std::map<CommandId, bool> MenuItems();
  int Ended();

  // Set before the test starts.
  std::function<VerdictAnswer(const std::string& text, bool ask)> answer;
  std::function<void(const std::string& report)> on_results;
  // Called with every change of the test's rows once it is mirrored, inside the step that made
  // it, on the thread that made it.
  std::function<void(const LinkTestRowChange& change)> on_rows;
  // Called with every status text before it is shown, on the thread that shows it.
  std::function<void(const std::string& text)> on_status;

 private:
  std::mutex mu_;
  FakeWindow own_window_;
  FakeWindow* window_ = &own_window_;
  const bool advanced_;
  std::map<CommandId, bool> menu_items_;
  std::vector<Verdict> verdicts_;
  std::vector<std::string> reports_;
  std::vector<std::pair<int, int>> ranges_;
  std::vector<ProgressStep> positions_;
  std::vector<LinkTestStep> steps_;
  bool list_enabled_ = true;
  std::vector<bool> holds_;
  int ended_ = 0;
};

}  // namespace zl::test
