// The Link Test on the headless window, over a scripted network: the verdict, the diagnostics'
// report with every hop, what is printed, and the exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "core/command_ids.h"
#include "linktest/link_test.h"
#include "monitor/row_statistics.h"
#include "platform/status_code.h"
#include "report/headless_window.h"
#include "report/report_output.h"
#include "support/fakes.h"

namespace zl {
namespace {

using test::Ip;

constexpr char kServer[] = "203.0.113.9";
constexpr char kLocal[] = "192.0.2.77";

struct Hop {
  std::string address;  // empty: a router that never answers
  uint32_t ms;
};

class HeadlessLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resolver.AddHost("game.example", "game.example", {kServer});
    resolver.AddReverse(kServer, "game-9.example");
    resolver.AddReverse(kLocal, "pc-7.home.example.org");
    resolver.AddReverse("198.51.100.2", "r2.example.net");
    echo.SetScript([this](const EchoOptions& o) { return Answer(o); });
  }

  // Runs the test as `zephlink --report game.example [--extended]` would.
  ReportFacts Run(bool extended, std::stop_token stop = {}) {
    HeadlessWindow window(NetServices{&resolver, &echo}, extended);
    window.HostDropDown().SetEditText("game.example");
    EXPECT_TRUE(window.Start());
    LinkTestContext ctx{window.Context(), &window, DialogBaseUnits{}, LocalHostSources{}};
    ctx.local_host.source_address = [](uint32_t, uint32_t* source) {
      *source = Ip(kLocal);
      return true;
    };
    ctx.local_host.host_name = [] { return std::string("pc-7"); };
    RunLinkTest(ctx, stop);
    const HeadlessWindow::Seen seen = window.Results();
    EXPECT_TRUE(seen.ended);
    pinged = seen.verdict_box.has_value();
    last_status = seen.last_status;
    ReportFacts facts;
    facts.verdict_box = seen.verdict_box.value_or("");
    facts.asked = seen.asked;
    facts.server = seen.server_rows;
    facts.hops = seen.hop_rows;
    facts.report = seen.report;
    return facts;
  }

  EchoReply Answer(const EchoOptions& o) {
    if (o.destination != Ip(kServer)) {
      for (const Hop& h : hops)
        if (!h.address.empty() && Ip(h.address) == o.destination) return {o.destination, 0, h.ms};
      return {0, kIpReqTimedOut, 0};
    }
    if (o.ttl < 64 && stop_on_trace) stop.request_stop();  // Ctrl-C as the trace begins
    const size_t hop = o.ttl >= 2 ? o.ttl - 2u : 0u;       // the trace starts at TTL 2
    if (hop < hops.size()) {
      if (hops[hop].address.empty()) return {0, kIpReqTimedOut, 0};
      return {Ip(hops[hop].address), kIpTtlExpiredTransit, hops[hop].ms};
    }
    if (server_silent) return {0, kIpReqTimedOut, 0};
    return {o.destination, 0, server_ms};
  }

  test::FakeResolver resolver;
  test::FakeEchoService echo;
  std::vector<Hop> hops;
  uint32_t server_ms = 20;
  bool server_silent = false;
  bool stop_on_trace = false;
  std::stop_source stop;
  bool pinged = false;
  std::string last_status;
};

// Prints the server's figures under the verdict; how many probes went out depends on how soon
// the test saw the thirtieth, so the count is left off.
TEST_F(HeadlessLinkTest, QuickServerPrintsItsVerdictWithItsFiguresAndExitsZero) {
  const ReportFacts facts = Run(/*extended=*/true);  // nothing to diagnose: no trace
  ASSERT_TRUE(pinged);
  EXPECT_EQ(ReportText(facts).rfind("Link to game-9.example is excellent.\n"
                                    "  average 20 ms, best 20 ms, worst 20 ms\n"
                                    "  loss 0% (",
                                    0),
            0u)
      << ReportText(facts);
  EXPECT_EQ(ExitStatusFor(ServerRating(facts)), 0);
  EXPECT_TRUE(facts.hops.empty());
  EXPECT_FALSE(facts.report);
  ASSERT_EQ(facts.server.size(), 1u);
  EXPECT_EQ(facts.server[0].cells[1], "203.0.113.9 ");
}

TEST_F(HeadlessLinkTest, SlowServerWithoutExtendedGetsNoQuestionAndNoTrace) {
  server_ms = 500;  // poor
  hops = {{"198.51.100.2", 10}};
  const ReportFacts facts = Run(/*extended=*/false);
  ASSERT_TRUE(pinged);
  EXPECT_TRUE(facts.asked);
  EXPECT_EQ(ReportText(facts).rfind("Link to game-9.example is poor.\n  average 500 ms", 0), 0u)
      << ReportText(facts);
  EXPECT_EQ(ExitStatusFor(ServerRating(facts)), 1);
  EXPECT_FALSE(facts.report);
  for (const auto& sent : echo.Sent()) EXPECT_EQ(sent.ttl, 64) << "a trace ran";
}

TEST_F(HeadlessLinkTest, ExtendedDiagnosticsListEveryHopHoweverItDid) {
  server_ms = 500;
  // A good router, a silent one and the poor server: the window would keep only the server,
  // the terminal's report and JSON show the whole route.
  hops = {{"198.51.100.2", 10}, {"", 0}};
  const ReportFacts facts = Run(/*extended=*/true);
  ASSERT_TRUE(pinged);
  ASSERT_TRUE(facts.report);
  ASSERT_EQ(facts.hops.size(), 3u);
  EXPECT_EQ(facts.hops[0].cells[0], "r2.example.net ");
  EXPECT_EQ(facts.hops[2].cells[1], "203.0.113.9 ");
  const std::string text = ReportText(facts);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.rfind("Link to game-9.example is poor.\n"
                       "  average 500 ms, best 500 ms, worst 500 ms\n"
                       "  loss 0% (",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find(" sent)\n\nReport for the support desk (support@example.org):\n\n"),
            std::string::npos)
      << text;
  for (const char* host : {"r2.example.net", "game-9.example"})
    EXPECT_NE(text.find(host), std::string::npos) << host;
  const std::string json = ReportJson(facts);
  EXPECT_NE(json.find("\"rating_name\": \"poor\""), std::string::npos);
  EXPECT_NE(json.find("\"route_hosts\": 5"), std::string::npos) << json;
  EXPECT_NE(json.find("\"address\": \"0.0.0.0\""), std::string::npos) << json;
}

TEST_F(HeadlessLinkTest, HostThatCannotBePingedShowsNoVerdict) {
  server_silent = true;
  EXPECT_FALSE((Run(true), pinged));
  EXPECT_EQ(last_status, "Request timed out");
}

TEST_F(HeadlessLinkTest, StopDuringTheTraceEndsTheTestWithoutAReport) {
  server_ms = 500;
  hops = {{"198.51.100.2", 10}};
  stop_on_trace = true;
  const ReportFacts facts = Run(true, stop.get_token());
  EXPECT_TRUE(pinged);
  EXPECT_FALSE(facts.report);
  EXPECT_TRUE(facts.hops.empty());
}

// A wait made inside a call on the window thread lets the workers in, as a window's event loop
// does: stopping polling from there must not wait on a polling thread that waits on the window.
TEST_F(HeadlessLinkTest, StoppingPollingFromTheWindowThreadDoesNotDeadlock) {
  HeadlessWindow window(NetServices{&resolver, &echo}, false);
  ASSERT_TRUE(window.Start());
  window.RunOnWindowThread([&] { window.List().AppendRow("game.example ", 0); });
  window.RunOnWindowThread([&] { window.List().SetCellText(0, 1, std::string(kServer) + " "); });
  window.TogglePolling();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  window.RunOnWindowThread([&] { window.SendCommand(kCmdPoll); });
  EXPECT_EQ(window.Results().server_rows.size(), 1u);
}

TEST(ReportOutputTest, ExitStatusByRating) {
  const int expected[] = {0, 0, 0, 1, 1, 1, 1, 1};
  for (int rating = 0; rating <= 7; ++rating)
    EXPECT_EQ(ExitStatusFor(rating), expected[rating]) << rating;
}

// Host names reach the terminal in the verdict, the mailbox and the report's route line; an
// escape sequence in one must be shown, not obeyed.
TEST(ReportOutputTest, ControlCharactersAreShownEscaped) {
  ReportFacts facts;
  facts.verdict_box = "Link to evil\x1b]0;owned\x07.example is poor.  \n";
  facts.report =
      "7|support@x\xc2\x9b"
      "2J.example|Traceroute from me\x1b[2J\x7f (192.0.2.7)\r\n"
      "to a\tb\xff (203.0.113.9):\r\nHost Name\r\n";
  const std::string text = ReportText(facts);
  EXPECT_EQ(text,
            "Link to evil\\x1B]0;owned\\x07.example is poor.\n\n"
            "Report for the support desk (support@x\\u009B2J.example):\n\n"
            "Traceroute from me\\x1B[2J\\x7F (192.0.2.7)\n"
            "to a\\x09b\\xFF (203.0.113.9):\nHost Name\n");
}

// The server's figures under the verdict, as its row holds them after the thirty polls.
TEST(ReportOutputTest, ServerFiguresFollowTheVerdict) {
  const struct {
    const char* name;
    const char* average;
    const char* loss;
    const char* packets;
    const char* best_worst;
    const char* figures;
  } cases[] = {
      {"every reply", "23ms", "0%", "30 / 30", "20ms / 31ms",
       "  average 23 ms, best 20 ms, worst 31 ms\n  loss 0% (30 replies of 30 sent)\n"},
      {"one reply", "140ms", "96%", "1 / 31", "140ms / 140ms",
       "  average 140 ms, best 140 ms, worst 140 ms\n  loss 96% (1 reply of 31 sent)\n"},
      // No round trip to average: none is made up.
      {"no reply", "", "100%", "0 / 30", "",
       "  no replies, so no round-trip times\n  loss 100% (0 replies of 30 sent)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListRow server;
    server.cells[0] = "game-9.example ";
    server.cells[1] = "203.0.113.9 ";
    server.cells[kColPingAvg] = c.average;
    server.cells[kColLoss] = c.loss;
    server.cells[kColPackets] = c.packets;
    server.cells[kColBestWorst] = c.best_worst;
    ReportFacts facts;
    facts.verdict_box = "Link to game-9.example is below average.  \n";
    facts.server = {server};
    EXPECT_EQ(ReportText(facts),
              std::string("Link to game-9.example is below average.\n") + c.figures);
    // The report, when there is one, comes after them.
    facts.report = "Host Name\r\n";
    EXPECT_EQ(ReportText(facts), std::string("Link to game-9.example is below average.\n") +
                                     c.figures + "\nReport for the support desk:\n\nHost Name\n");
  }
}

TEST(ReportOutputTest, ReportWithoutHeaderIsPrintedWholeWithTerminalLineEnds) {
  ReportFacts facts;
  facts.verdict_box = "Link to x is poor.  \n";
  facts.report = "Link to x is poor.  \nHost Name\r\nx  1\r\nlone\rend";
  EXPECT_EQ(ReportText(facts),
            "Link to x is poor.\n\nReport for the support desk:\n\n"
            "Link to x is poor.  \nHost Name\nx  1\nlone\nend\n");
}

}  // namespace
}  // namespace zl
