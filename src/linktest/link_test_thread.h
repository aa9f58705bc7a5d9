// The Link Test: pings the server chosen in the drop-down, polls it thirty times, rates the link
// and tells the user; on request it traces the route, polls every hop fifteen times, writes the
// report for the support desk and shows the hops that did poorly. It runs on a thread of its
// own, probes through the window port and tells a LinkTestObserver what it does.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>

#include "core/dialog_unit_conversion.h"
#include "core/probe_settings.h"
#include "core/result_list.h"
#include "linktest/link_test_observer.h"
#include "linktest/link_test_outcome.h"
#include "linktest/local_host.h"
#include "monitor/poll_engine.h"
#include "probe/probe_context.h"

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
  ProbeContext probe;  // the window port, the settings, the polling state, network, trace sink
  LinkTestObserver* observer = nullptr;
  DialogBaseUnits units;
  LocalHostSources local_host;
  // The polling engine that polls the list the test fills: the test turns it on and off and has
  // it poll with the test's own settings (PollEngine::PollWith) while it runs. Null: no polling,
  // and the test ends before its verdict.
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
// gives polling back its settings and tells the observer TestFinished; then, on the window's
// thread, the observer is told TestEnded and on_ended runs, the test's last touch of the window.
// Returns what the test came to.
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
  void Stop();

 private:
  LinkTestContext ctx_;
  ProbeSettings test_settings_;  // the tests' own, for as long as a test may poll with them
  std::atomic<bool> running_{false};
  std::jthread thread_;
};

}  // namespace zl
