// The Ping and Traceroute commands and the polling engine over the lab, on a window held in
// memory: what the user would see, checked against what the network saw and against Debian's
// own tools on the same path.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/command_ids.h"
#include "core/poll_state.h"
#include "core/probe_settings.h"
#include "core/row_statistics.h"
#include "lab/command_runner.h"
#include "lab/lab_network.h"
#include "lab/lab_test_fixture.h"
#include "monitor/poll_engine.h"
#include "platform/net_services.h"
#include "probe/probe_command.h"
#include "probe/probe_context.h"
#include "probe/trace_worker.h"
#include "support/fakes.h"

namespace zl::lab {
namespace {

// Drives the commands and the polling engine over real lab traffic and checks the rows and status
// text they leave in a fake window. A fixture binds window, settings, poll state and trace sink
// into one context; the command under test reads that context, and a trace's worker reports back
// through the sink into the same window. Rows are then compared with fixed addresses, with
// Debian's traceroute, or with echo counts taken inside the lab. Lab faults such as a silent
// router or loss must be switched on before the traffic they are to affect.
constexpr int kNoAnswerRating = 7;

// Takes the trace's reports as the main window would, straight onto the window in memory.
class WindowTraceSink : public TraceSink {
 public:
  // Keeps a reference only, so the window must outlive the sink.
  explicit WindowTraceSink(MainWindowPort& window) : window_(window) {}
  // The request is ignored: a hop is drawn whichever trace sent it, so traces must run one at a
  // time on this window.
  void OnHop(const std::shared_ptr<TraceRequest>&, const HopReport& hop) override {
    OnTraceHop(window_, hop);
  }
  void PostEnd(const std::shared_ptr<TraceRequest>&, uint32_t end_code) override {
    OnTraceEnd(window_, end_code);
  }
  void WaitServingWorkers(const std::function<bool()>& done) override {
    window_.WaitServingWorkers(done);
  }
  // The worker's last call; the sink may go only after it.
  void OnTraceDone(const TraceRequest&) override { done_calls++; }
  // Atomic because the worker raises it while the test thread reads it.
  std::atomic<int> done_calls{0};

 private:
  MainWindowPort& window_;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class ProbeCommandLabTest : public LabTestFixture {
 protected:
  void SetUp() override {
    LabTestFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // asked for here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    settings_.Set(kMaxTimeout, 300);  // keeps silent hops short
    ctx_.window = &window_;
    ctx_.settings = &settings_;
    ctx_.poll = &poll_;
    ctx_.net = SystemNetServices();
    ctx_.trace_sink = &sink_;
  }

  // Runs a command for host as the toolbar would and, for a trace, waits for its end.
  void RunCommand(CommandId command, const std::string& host) {
    window_.combo.SetEditText(host);
    std::shared_ptr<TraceRequest> trace = ProbeCommand(ctx_, command);
    // A ping has no trace to wait for; the tests read its status as soon as this returns.
    if (command != CommandId::kTraceroute) return;
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_NE(trace, nullptr);
    // Bounds the wait, so a trace that hangs fails the test and does not block the run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const int done_before = sink_.done_calls.load();
    while (!(trace->finished.load() && sink_.done_calls.load() > done_before) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(trace->finished.load()) << "trace did not end";
    ASSERT_GT(sink_.done_calls.load(), done_before) << "the trace's worker still runs";
  }

  std::vector<std::string> Column(int column) {
    std::vector<std::string> cells;
    for (const auto& row : window_.list.Rows()) cells.push_back(Trimmed(RowCells(row)[column]));
    return cells;
  }

  test::FakeWindow window_;
  ProbeSettings settings_;
  PollState poll_;
  // Declared after window_, which it refers to, so it is built later and destroyed earlier.
  WindowTraceSink sink_{window_};
  ProbeContext ctx_;
};

TEST_F(ProbeCommandLabTest, PingOfSilentHostSendsEveryRetryThenTimesOut) {
  settings_.Set(kPingRetries, 3);
  RunCommand(CommandId::kPing, kSilentHost);
  EXPECT_EQ(window_.Status(), "Request timed out");
  EXPECT_EQ(window_.list.RowCount(), 0);
  // The setting counts all attempts: 3 means three echoes in total, not one and three repeats.
  EXPECT_EQ(lab_->ServerEchoCount(kSilentHost), 3);
}

TEST_F(ProbeCommandLabTest, PingOfUnreachableHostStopsAtTheFirstAnswer) {
  settings_.Set(kPingRetries, 3);
  RunCommand(CommandId::kPing, kUnreachableHost);
  EXPECT_EQ(window_.Status(), "Destination host unreachable");
  // Three attempts were allowed, so a single echo shows that an error answer ends the retries,
  // unlike silence.
  EXPECT_EQ(lab_->EchoesEnteringRouter(2)[kUnreachableHost], 1);
}

// The hops of Debian's `traceroute -I -n` (`-4` or `-6`) on the same path; "*" for a hop
// without answer.
std::vector<std::string> SystemTraceroute(const char* destination, bool ipv6 = false) {
  std::string out;
  // One probe a hop (-q 1) gives one address a line, and -n keeps names out, so the result can be
  // compared with the address column.
  if (lab::RunCommand({"traceroute", ipv6 ? "-6" : "-4", "-I", "-n", "-q", "1", "-w", "1", "-m",
                       "10", destination},
                      &out, 60000) != 0) {
    // The failure text becomes the only hop, so the caller's comparison fails and prints the
    // reason.
    return {"traceroute failed: " + out};
  }
  std::vector<std::string> hops;
  std::regex hop_re(R"(^\s*\d+\s+(\S+))");
  std::smatch m;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, hop_re)) hops.push_back(m[1]);
  }
  return hops;
}

TEST_F(ProbeCommandLabTest, TraceListsEveryHopInOrderAsTracerouteDoes) {
  // Started by the alias, yet the last row must carry the server's own name.
  RunCommand(CommandId::kTraceroute, kServerAlias);
  EXPECT_EQ(window_.Status(), "Traceroute successful");
  EXPECT_EQ(Column(0), (std::vector<std::string>{kRouter1Name, kRouter2Name, kServerName}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{kRouter1, kRouter2, kServer}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(1), SystemTraceroute(kServer));
}

TEST_F(ProbeCommandLabTest, SilentRouterGetsAnEmptyRowAndTheTraceGoesOn) {
  ASSERT_TRUE(lab_->SilenceRouter(1, true));
  RunCommand(CommandId::kTraceroute, kServer);
  EXPECT_EQ(window_.Status(), "Traceroute successful");
  auto rows = window_.list.Rows();
  ASSERT_EQ(rows.size(), 3u);
  // Read without Column(), which would trim the trailing space this line checks for.
  EXPECT_EQ(RowCells(rows[0])[1], "0.0.0.0 ");
  EXPECT_EQ(rows[0].rating, kNoAnswerRating);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"0.0.0.0", kRouter2, kServer}));
  EXPECT_EQ(SystemTraceroute(kServer), (std::vector<std::string>{"*", kRouter2, kServer}));
}

TEST_F(ProbeCommandLabTest, Ipv6TraceListsTheRoutersIpv6AddressesAsTracerouteDoes) {
  RunCommand(CommandId::kTraceroute, kV6OnlyName);
  EXPECT_EQ(window_.Status(), "Traceroute successful");
  EXPECT_EQ(Column(0), (std::vector<std::string>{kRouter1Name, kRouter2Name, kV6OnlyName}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{kRouter1V6, kRouter2V6, kV6OnlyHost}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(1), SystemTraceroute(kV6OnlyHost, true));
}

TEST_F(ProbeCommandLabTest, Ipv6SilentRouterGetsAnEmptyRowAndTheTraceGoesOn) {
  ASSERT_TRUE(lab_->SilenceRouter(2, true));
  RunCommand(CommandId::kTraceroute, kServerV6);
  EXPECT_EQ(window_.Status(), "Traceroute successful");
  auto rows = window_.list.Rows();
  // Must be an ASSERT, as the lines below index three rows.
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string> addresses = Column(1);
  EXPECT_EQ(addresses[0], kRouter1V6);
  EXPECT_EQ(addresses[1], "::");
  EXPECT_EQ(rows[1].rating, kNoAnswerRating);
  EXPECT_EQ(addresses[2], kServerV6);
  EXPECT_EQ(SystemTraceroute(kServerV6, true),
            (std::vector<std::string>{kRouter1V6, "*", kServerV6}));
}

TEST_F(ProbeCommandLabTest, TraceToUnreachableHostEndsWithTheRoutersAnswer) {
  RunCommand(CommandId::kTraceroute, kUnreachableHost);
  EXPECT_EQ(window_.Status(), "Destination host unreachable");
  // The answer that ends the trace shows in the status alone; it adds no row after the first
  // router's.
  EXPECT_EQ(Column(1), std::vector<std::string>{kRouter1});
}

TEST_F(ProbeCommandLabTest, PollingHopsWithLossShowsPlausibleLoss) {
  constexpr int kProbesPerRow = 30;
  constexpr int kLossPercent = 30;
  // Polling works on listed rows, so the trace fills the list first, while the path is still free
  // of loss.
  RunCommand(CommandId::kTraceroute, kServer);
  ASSERT_EQ(window_.list.RowCount(), 3);
  // r1 drops a share of all ICMP from the client, its own echoes included.
  ASSERT_TRUE(lab_->SetLoss(1, kLossPercent));
  // Each lost probe costs a full timeout: about 27 losses at 200 ms are some 5.4 s of waiting.
  settings_.Set(kMaxTimeout, 200);
  settings_.Set(kPingPause, 0);
  PollEngine engine(window_, settings_, poll_, SystemNetServices());
  ASSERT_TRUE(engine.Start());
  poll_.SetRange(0, -1);
  engine.TogglePolling();
  ASSERT_TRUE(poll_.On());

  // Replies first, probes sent second, both from one copy of the row's figures.
  auto sent = [&](int row) {
    const RowStatistics polls = window_.list.Row(row).polls;
    return std::pair<unsigned, unsigned>(polls.replies, polls.probes_sent);
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  auto all_done = [&] {
    for (int row = 0; row < 3; ++row) {
      if (sent(row).second < kProbesPerRow) return false;
    }
    return true;
  };
  while (!all_done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Polling is stopped and the engine shut down before the totals are read, so they no longer
  // move.
  engine.TogglePolling();
  engine.Shutdown();
  ASSERT_TRUE(all_done()) << "polling did not reach " << kProbesPerRow << " probes a row";

  // Summed over the three rows, since 30 probes alone would scatter too widely for useful bounds.
  unsigned lost = 0, probes = 0;
  for (int row = 0; row < 3; ++row) {
    auto [r, p] = sent(row);
    lost += p - r;
    probes += p;
    // A row with no loss at all, or nothing but loss, is all but impossible at 30 %.
    EXPECT_GT(p - r, 0u) << "row " << row;
    // The difference above is unsigned: with more replies than probes it would wrap to a huge
    // number and pass, and this check catches that.
    EXPECT_LT(r, p) << "row " << row;
    EXPECT_GT(r, 0u) << "row " << row;
  }
  // Binomial, n about 90, p 0.3: mean 27, sd 4.3; these bounds are more than 4 sd out.
  double share = 100.0 * lost / probes;
  std::printf("polled loss at %d %% dropped: %u of %u probes (%.1f %%)\n", kLossPercent, lost,
              probes, share);
  // Of 90 probes, 10 % is 9 and 50 % is 45, each 18 away from the mean of 27.
  EXPECT_GT(share, 10.0);
  EXPECT_LT(share, 50.0);
}

}  // namespace
}  // namespace zl::lab
