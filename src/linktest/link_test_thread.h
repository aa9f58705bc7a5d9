// The Link Test: pings the server chosen in the drop-down, polls it thirty times, rates the link
// and tells the user; on request it traces the route, polls every hop fifteen times, writes the
// report for the support desk and shows the hops that did poorly. It runs on a thread of its
// own, on rows of its own (link_test_rows.h) with settings of its own, and tells a
// LinkTestObserver everything it does; it touches no window.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/dialog_unit_conversion.h"
#include "core/host_combo.h"
#include "core/probe_settings.h"
#include "core/result_list.h"
#include "linktest/link_test_observer.h"
#include "linktest/link_test_outcome.h"
#include "linktest/local_host.h"
#include "monitor/poll_engine.h"
#include "platform/net_services.h"

namespace zl {

// The probe settings while a test runs: MaxTimeout, TTL, PingBuff, PingPause, PingRetries,
// MaxHops, SkipFirst, MiscFlags.
inline constexpr std::array<uint32_t, kSettingCount> kLinkTestSettings = {1500, 64, 56, 0,
                                                                          3,    30, 2,  0};

// The result list's column widths, in dialog units, while the report's table is made. A width
// of 0 leaves the column out.
inline constexpr std::array<int, kResultColumns> kReportColumnWidths = {90, 47, 14, 0,
                                                                        26, 26, 0,  0};

inline constexpr int kServerPolls = 30;
inline constexpr int kHopPolls = 15;

struct LinkTestContext {
  LinkTestObserver* observer = nullptr;
  // The drop-down whose host is tested; its history is kept as the Ping button keeps it.
  HostCombo* combo = nullptr;
  NetServices net{};
  // Told, from the test's thread, what its rows are filled for (the drop-down's text and the
  // host taken out of it), as the Ping button tells it. Null: nobody asks.
  std::function<void(const std::string& entry, const std::string& host)> list_filled = nullptr;
  DialogBaseUnits units;
  LocalHostSources local_host;
  // A polling engine to poll the test's rows with (a window's, which feeds its charts and its
  // record and shows its Poll button): the test hands it its rows (PollEngine::PollRowsOf) and
  // its settings (PollEngine::PollWith) and turns it on and off; at the end it gives both back.
  // Null: the test polls with an engine of its own, shown through the observer.
  PollEngine* poll_engine = nullptr;
  // Where the test keeps its own settings (kLinkTestSettings, the trace's hop count); it
  // outlives the test. Null: a value of the test's own.
  ProbeSettings* test_settings = nullptr;
  // Asked once as the test begins: true in the advanced mode, whose status line shows an
  // acceptable verdict (no box then). Null: the simple mode, every verdict in the box.
  std::function<bool()> advanced_mode;
};

// The whole test on the calling thread, with settings of its own (kLinkTestSettings): the
// user's are never changed. A stop request ends it at its next step or wait (an echo in flight
// is finished first, a running trace aborted). Every end, a stop included, stops polling,
// gives polling back its rows and settings and tells the observer TestFinished; then, inside
// the observer's RunOnWindowThread, the observer is told TestEnded and on_ended runs, the
// test's last call. Returns what the test came to.
LinkTestOutcome RunLinkTest(const LinkTestContext& ctx, std::stop_token stop,
                            const std::function<void()>& on_ended = {});

// One Link Test at a time on a thread of its own, owned (and joined) by its runner.
class LinkTestRunner {
 public:
  explicit LinkTestRunner(LinkTestContext ctx) : ctx_(std::move(ctx)) {
    ctx_.test_settings = &test_settings_;
  }
  ~LinkTestRunner() { Stop(); }
  LinkTestRunner(const LinkTestRunner&) = delete;
  LinkTestRunner& operator=(const LinkTestRunner&) = delete;

  // Starts a test; false when one is running or the thread cannot be made.
  bool Start();
  // From Start until the test has made its last call to the window.
  bool Running() const { return running_.load(); }
  // Asks the running test to end; returns at once.
  void RequestStop();
  bool StopRequested() const { return thread_.get_stop_token().stop_requested(); }
  // Asks the test to end and waits until its thread has ended; on the window's thread the wait
  // keeps serving the test's calls. Not to be called from inside a call the test is waiting
  // for (its verdict box or results dialog): request the stop there and let the call return.
  // The wait is the observer's (WaitServingWorkers).
  void Stop();

 private:
  LinkTestContext ctx_;
  ProbeSettings test_settings_;  // the tests' own, for as long as a test may poll with them
  std::atomic<bool> running_{false};
  std::jthread thread_;
};

}  // namespace zl
