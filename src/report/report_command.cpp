#include "report/report_command.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <stop_token>
#include <thread>

#include "core/data_files.h"
#include "core/memory_host_combo.h"
#include "linktest/link_test_thread.h"
#include "platform/net_services.h"
#include "platform/status_code.h"
#include "platform/time_zone.h"
#include "report/drop_down_host.h"
#include "report/progress_line.h"
#include "report/report_observer.h"
#include "report/report_output.h"
#include "report/terminal_output.h"
#include "settings/network_settings.h"

namespace zl {
namespace {

// Turns SIGINT and SIGTERM into a stop request for as long as it lives. The signals are
// blocked in every thread made after it (they inherit the mask) and taken by its own thread,
// so no thread is ever interrupted in the middle of a step.
class StopOnSignal {
 public:
  explicit StopOnSignal(std::stop_source stop) : stop_(std::move(stop)) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    watcher_ = std::jthread([this](std::stop_token done) { Watch(done); });
  }
  ~StopOnSignal() {
    Finish();
    // A signal that came after the watcher ended stays pending and is dropped with the
    // process; the mask is not lifted, so it cannot end the process half-way through output.
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  // The signal that asked for the stop, or 0. Read after the watcher has ended or raced.
  int Signal() const { return signal_.load(); }
  // Ends the watching; after it no signal counts.
  void Finish() {
    watcher_.request_stop();
    if (watcher_.joinable()) watcher_.join();
  }

 private:
  void Watch(std::stop_token done) {
    const timespec look = {0, 100'000'000};  // how often the watcher sees whether it may end
    while (!done.stop_requested()) {
      const int got = sigtimedwait(&signals_, nullptr, &look);
      if (got == SIGINT || got == SIGTERM) {
        signal_ = got;
        stop_.request_stop();
        return;
      }
    }
  }

  std::stop_source stop_;
  sigset_t signals_;
  std::atomic<int> signal_{0};
  std::jthread watcher_;
};

void PrintError(const std::string& text) { std::fprintf(stderr, "zephlink: %s\n", text.c_str()); }

}  // namespace

AddressFamily ReportFamily(const CommandLine& line, const ProfileFile& settings_file) {
  if (line.family) return *line.family;
  return PreferredFamily(LoadNetworkSettings(settings_file));
}

std::string FamilyFailureNote(const CommandLine& line, uint32_t ping_status) {
  if (ping_status != kStDnsLookupFailed || !line.family) return "";
  if (*line.family == AddressFamily::kOnlyV4)
    return "with -4, only an IPv4 address of the name counts";
  if (*line.family == AddressFamily::kOnlyV6)
    return "with -6, only an IPv6 address of the name counts";
  return "";
}

int RunReport(const CommandLine& line) {
  // Before the signal watcher's thread: the report's one write must be able to fail visibly.
  IgnoreBrokenPipe();
  std::stop_source stop;
  StopOnSignal on_signal(stop);
  ProgressLine progress;

  // Only read: a report writes nothing, not even the directory the window would keep them in.
  const DataFiles files = DefaultDataFiles(DataDirectoryUse::kRead);
  ProfileFile settings_file;
  if (!line.family) ReadProfileFile(files.settings_file, &settings_file);  // unreadable: IPv4
  // Outlives the test, whose probes read it.
  const std::atomic<AddressFamily> family{ReportFamily(line, settings_file)};
  NetServices net = SystemNetServices();
  net.family = &family;
  ReportObserver observer(line.extended, &progress);
  MemoryHostCombo drop_down;
  if (line.host.empty()) {
    if (DropDownHost(files, drop_down, StandardBiasMinutes()).empty()) {
      PrintError("no host named, and no game server is known (no SERVER.CFG); name a HOST");
      return kExitUsage;
    }
  } else {
    drop_down.SetEditText(line.host);
  }
  const std::string asked_host = drop_down.EditText();

  // The test polls its rows with an engine of its own.
  LinkTestContext test;
  test.observer = &observer;
  test.combo = &drop_down;
  test.net = net;
  const LinkTestOutcome outcome = RunLinkTest(test, stop.get_token());
  on_signal.Finish();
  progress.Clear();
  if (const int signal = on_signal.Signal(); signal != 0) return 128 + signal;

  if (!outcome.verdict) {
    // The status line's last text says in the window's words why there is no verdict.
    if (outcome.end == LinkTestEnd::kNotPolled) {
      PrintError("the polling thread could not be started");
      return kExitNotPinged;
    }
    PrintError(asked_host + ": " + observer.LastStatus());
    if (const std::string note = FamilyFailureNote(line, outcome.ping.status); !note.empty())
      PrintError(note);
    if (outcome.ping.end == PingEnd::kFailed && outcome.ping.status == 0)
      PrintError(
          "this user may not send echoes: allow it with sysctl -w "
          "net.ipv4.ping_group_range=\"0 2147483647\", or setcap cap_net_raw+ep on its probe "
          "helper, zephlink-probe (never on zephlink itself)");
    return kExitNotPinged;
  }
  if (!PrintToStandardOutput(line.json ? ReportJson(outcome) : ReportText(outcome), "zephlink",
                             "the report"))
    return kExitReportNotWritten;
  return ExitStatusFor(ServerRating(outcome));
}

}  // namespace zl
