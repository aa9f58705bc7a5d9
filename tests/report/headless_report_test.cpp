// The Link Test as the terminal runs it, with no window, over a scripted network: the verdict,
// the diagnostics' report with every hop, what is printed, and the exit status.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "core/command_ids.h"
#include "core/memory_host_combo.h"
#include "core/memory_result_list.h"
#include "linktest/link_test_thread.h"
#include "monitor/poll_engine.h"
#include "platform/status_code.h"
#include "report/report_observer.h"
#include "report/report_output.h"
#include "support/fakes.h"
#include "support/wait.h"

namespace zl {
namespace {

using test::Ip;

constexpr char kServer[] = "203.0.113.9";
constexpr char kServer6[] = "2001:db8::9";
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

  // Runs the test as `zephlink --report HOST [--extended]` would, HOST being `host`, with its
  // name looked up for `family`.
  LinkTestOutcome Run(bool extended, std::stop_token stop = {}) {
    const std::atomic<AddressFamily> lookup{family};
    ReportObserver observer(extended, nullptr);
    MemoryHostCombo drop_down;
    drop_down.SetEditText(host);
    LinkTestContext ctx;
    ctx.observer = &observer;
    ctx.combo = &drop_down;
    ctx.net = NetServices{&resolver, &echo, &lookup};
    ctx.local_host.source_address = [](const IpAddress&, IpAddress* source) {
      *source = Ip(kLocal);
      return true;
    };
    ctx.local_host.host_name = [] { return std::string("pc-7"); };
    const LinkTestOutcome outcome = RunLinkTest(ctx, stop);
    EXPECT_TRUE(observer.Ended());
    last_status = observer.LastStatus();
    return outcome;
  }

  EchoReply Answer(const EchoOptions& o) {
    if (o.destination != Ip(kServer) && o.destination != Ip(kServer6)) {
      for (const Hop& h : hops)
        if (!h.address.empty() && Ip(h.address) == o.destination) return {o.destination, 0, h.ms};
      return {IpAddress{}, kIpReqTimedOut, 0};
    }
    if (o.ttl < 64 && stop_on_trace) stop.request_stop();  // Ctrl-C as the trace begins
    const size_t hop = o.ttl >= 2 ? o.ttl - 2u : 0u;       // the trace starts at TTL 2
    if (hop < hops.size()) {
      if (hops[hop].address.empty()) return {IpAddress{}, kIpReqTimedOut, 0};
      return {Ip(hops[hop].address), kIpTtlExpiredTransit, hops[hop].ms};
    }
    if (server_silent) return {IpAddress{}, kIpReqTimedOut, 0};
    return {o.destination, 0, server_ms};
  }

  test::FakeResolver resolver;
  test::FakeEchoService echo;
  std::string host = "game.example";
  AddressFamily family = AddressFamily::kPreferV4;
  std::vector<Hop> hops;
  uint32_t server_ms = 20;
  bool server_silent = false;
  bool stop_on_trace = false;
  std::stop_source stop;
  std::string last_status;
};

// What the test came to is the outcome that --report prints; how its text, JSON and exit
// status read an outcome, ReportOutputTest says.
TEST_F(HeadlessLinkTest, QuickServerIsRatedInTheBoxWithItsFiguresAndNoTrace) {
  const LinkTestOutcome outcome = Run(/*extended=*/true);  // nothing to diagnose: no trace
  EXPECT_EQ(outcome.end, LinkTestEnd::kRated);
  ASSERT_TRUE(outcome.verdict);
  EXPECT_EQ(outcome.verdict->text, "Link to game-9.example is excellent.  ");
  EXPECT_TRUE(outcome.verdict->box_shown);  // the simple mode's box, whatever the rating
  EXPECT_FALSE(outcome.verdict->offered_diagnostics);
  ASSERT_TRUE(outcome.server);
  EXPECT_EQ(outcome.server->address, "203.0.113.9");
  EXPECT_EQ(outcome.server->rating, 0);
  EXPECT_EQ(outcome.server->average_ms, 20u);
  EXPECT_EQ(outcome.server->best_ms, 20u);
  EXPECT_EQ(outcome.server->worst_ms, 20u);
  EXPECT_EQ(outcome.server->loss_percent, 0);
  // How many probes went out depends on how soon the test saw the thirtieth.
  ASSERT_TRUE(outcome.server->sent);
  EXPECT_GE(*outcome.server->sent, static_cast<uint32_t>(kServerPolls));
  EXPECT_EQ(outcome.server->received, outcome.server->sent);
  EXPECT_EQ(outcome.server->jitter_us, 0u);  // every poll took 20 ms
  EXPECT_EQ(outcome.server->loss_bursts, 0u);
  EXPECT_EQ(outcome.server->longest_loss_run, 0u);
  EXPECT_TRUE(outcome.hops.empty());
  EXPECT_FALSE(outcome.report);
}

TEST_F(HeadlessLinkTest, SlowServerWithoutExtendedGetsNoQuestionAndNoTrace) {
  server_ms = 500;  // poor
  hops = {{"198.51.100.2", 10}};
  const LinkTestOutcome outcome = Run(/*extended=*/false);
  ASSERT_TRUE(outcome.verdict);
  EXPECT_TRUE(outcome.verdict->offered_diagnostics);
  EXPECT_EQ(outcome.verdict->rating_name, "poor");
  EXPECT_EQ(outcome.end, LinkTestEnd::kRated);
  ASSERT_TRUE(outcome.server);
  EXPECT_EQ(outcome.server->rating, outcome.verdict->rating);  // what the exit status reads
  EXPECT_EQ(outcome.server->average_ms, 500u);
  EXPECT_FALSE(outcome.report);
  ASSERT_FALSE(echo.Sent().empty());
  for (const auto& sent : echo.Sent()) EXPECT_EQ(sent.ttl, 64) << "a trace ran";
}

TEST_F(HeadlessLinkTest, ExtendedDiagnosticsListEveryHopHoweverItDid) {
  server_ms = 500;
  // A good router, a silent one and the poor server: the window would keep only the server,
  // the outcome (so the terminal's report and JSON) has the whole route.
  hops = {{"198.51.100.2", 10}, {"", 0}};
  const LinkTestOutcome outcome = Run(/*extended=*/true);
  EXPECT_EQ(outcome.end, LinkTestEnd::kDiagnosed);
  ASSERT_TRUE(outcome.verdict);
  EXPECT_EQ(outcome.verdict->rating_name, "poor");
  ASSERT_EQ(outcome.hops.size(), 3u);
  EXPECT_EQ(outcome.hops[0].host_name, "r2.example.net");
  EXPECT_EQ(outcome.hops[1].address, "0.0.0.0");
  EXPECT_EQ(outcome.hops[2].address, "203.0.113.9");
  ASSERT_TRUE(outcome.report);
  ASSERT_TRUE(outcome.report->header);
  EXPECT_EQ(outcome.report->header->mailbox, "support@example.org");
  // The three hops listed and the two that SkipFirst counts before them.
  EXPECT_EQ(outcome.report->header->route_host_count, 5);
  for (const char* host : {"r2.example.net", "game-9.example"})
    EXPECT_NE(outcome.report->body.find(host), std::string::npos) << host;
}

TEST_F(HeadlessLinkTest, HostThatCannotBePingedShowsNoVerdict) {
  server_silent = true;
  const LinkTestOutcome outcome = Run(true);
  EXPECT_EQ(outcome.end, LinkTestEnd::kNotPinged);
  EXPECT_EQ(outcome.ping.end, PingEnd::kFailed);
  EXPECT_EQ(outcome.ping.status, kIpReqTimedOut);
  EXPECT_FALSE(outcome.verdict);
  EXPECT_EQ(last_status, "Request timed out");
}

// The family the report asks for picks the server's address among a name's, and a name with
// none of that family is not pinged at all, as a name that does not resolve.
TEST_F(HeadlessLinkTest, TheFamilyAskedPicksTheServersAddressOrFindsNone) {
  resolver.AddHost("dual.example", "dual.example", {kServer, kServer6});
  resolver.AddHost("six.example", "six.example", {kServer6});
  resolver.AddReverse(kServer6, "game-9.example");
  const struct {
    const char* host;
    AddressFamily family;
    const char* address;  // empty: not pinged, its lookup failed
  } cases[] = {
      {"dual.example", AddressFamily::kPreferV4, kServer},
      {"dual.example", AddressFamily::kPreferV6, kServer6},
      {"dual.example", AddressFamily::kOnlyV6, kServer6},
      {"dual.example", AddressFamily::kOnlyV4, kServer},
      {"game.example", AddressFamily::kPreferV6, kServer},
      {"six.example", AddressFamily::kPreferV4, kServer6},
      {"game.example", AddressFamily::kOnlyV6, ""},
      {"six.example", AddressFamily::kOnlyV4, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + std::to_string(static_cast<int>(c.family)));
    host = c.host;
    family = c.family;
    const size_t before = echo.Sent().size();
    const LinkTestOutcome outcome = Run(/*extended=*/false);
    const std::vector<EchoOptions> sent = echo.Sent();
    if (*c.address == '\0') {
      EXPECT_EQ(outcome.end, LinkTestEnd::kNotPinged);
      EXPECT_EQ(outcome.ping.status, kStDnsLookupFailed);
      EXPECT_EQ(last_status, "DNS lookup failed");
      EXPECT_EQ(sent.size(), before);
      continue;
    }
    EXPECT_EQ(outcome.end, LinkTestEnd::kRated);
    ASSERT_TRUE(outcome.server);
    EXPECT_EQ(outcome.server->address, c.address);
    ASSERT_GT(sent.size(), before);
    for (size_t i = before; i < sent.size(); ++i) EXPECT_EQ(sent[i].destination, Ip(c.address));
  }
}

TEST_F(HeadlessLinkTest, StopDuringTheTraceEndsTheTestWithoutAReport) {
  server_ms = 500;
  hops = {{"198.51.100.2", 10}};
  stop_on_trace = true;
  const LinkTestOutcome outcome = Run(true, stop.get_token());
  EXPECT_EQ(outcome.end, LinkTestEnd::kStopped);
  EXPECT_TRUE(outcome.verdict);
  EXPECT_FALSE(outcome.report);
  EXPECT_TRUE(outcome.hops.empty());
}

// The terminal's polling stops from the test's thread while a probe is out: the polling
// thread then needs the terminal's steps for the probe's row, and again to let go of the rows.
TEST_F(HeadlessLinkTest, StoppingPollingWithAProbeOutDoesNotDeadlock) {
  std::mutex mu;
  std::condition_variable cv;
  bool probing = false, stop_begun = false;
  echo.SetScript([&](const EchoOptions& o) {
    std::unique_lock lock(mu);
    probing = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return stop_begun; });
    return EchoReply{o.destination, 0, 20};
  });
  ReportObserver observer(false, nullptr);
  MemoryResultList rows;
  ProbeSettings settings;
  PollState poll;
  PollEngine engine(observer, rows, settings, poll, NetServices{&resolver, &echo});
  ASSERT_TRUE(engine.Start());
  ListedRow row;
  row.host_name = "game.example";
  row.address = kServer;
  row.rating = 0;
  rows.AppendRow(row);
  engine.TogglePolling();
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return probing; }));
  }
  // The echo comes back once the stop has begun, so the stop overtakes the probe.
  std::thread releaser([&] {
    test::Until([&] { return poll.state.load() == 0; });
    {
      std::lock_guard lock(mu);
      stop_begun = true;
    }
    cv.notify_all();
  });
  engine.TogglePolling();
  releaser.join();
  EXPECT_FALSE(poll.On());
  EXPECT_EQ(observer.LastStatus(), "Continuous ping halted");
  ASSERT_EQ(rows.RowCount(), 1);
  // The probe that the stop overtook wrote nothing.
  EXPECT_EQ(rows.Row(0).polls.probes_sent, 0u);
  engine.Shutdown();
}

TEST(ReportOutputTest, ExitStatusByRating) {
  const int expected[] = {0, 0, 0, 1, 1, 1, 1, 1};
  for (int rating = 0; rating <= 7; ++rating)
    EXPECT_EQ(ExitStatusFor(rating), expected[rating]) << rating;
}

// The JSON on one line: each line break and its indentation dropped, a blank kept after a comma.
std::string Compact(const std::string& json) {
  std::string out;
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\n') {
      out += json[i];
      continue;
    }
    while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
    if (!out.empty() && out.back() == ',') out += ' ';
  }
  return out;
}

// A verdict as the box showed it.
LinkTestVerdict BoxVerdict(const std::string& text, const std::string& remark = "") {
  LinkTestVerdict verdict;
  verdict.text = text;
  verdict.remark = remark;
  verdict.box_shown = true;
  return verdict;
}

// Host names reach the terminal in the verdict, the mailbox and the report's route line; an
// escape sequence in one must be shown, not obeyed.
TEST(ReportOutputTest, ControlCharactersAreShownEscaped) {
  LinkTestOutcome outcome;
  outcome.verdict = BoxVerdict("Link to evil\x1b]0;owned\x07.example is poor.  ");
  outcome.report = LinkReportParts{LinkReportHeaderFields{7,
                                                          "support@x\xc2\x9b"
                                                          "2J.example"},
                                   "Traceroute from me\x1b[2J\x7f (192.0.2.7)\r\n"
                                   "to a\tb\xff (203.0.113.9):\r\nHost Name\r\n"};
  const std::string text = ReportText(outcome);
  EXPECT_EQ(text,
            "Link to evil\\x1B]0;owned\\x07.example is poor.\n\n"
            "Report for the support desk (support@x\\u009B2J.example):\n\n"
            "Traceroute from me\\x1B[2J\\x7F (192.0.2.7)\n"
            "to a\\x09b\\xFF (203.0.113.9):\nHost Name\n");
}

// The verdict as the box showed it, without the question: the remark follows the rating's
// sentence; a verdict kept to the status line (the advanced mode's good one) is that sentence.
TEST(ReportOutputTest, VerdictLineIsTheBoxTextWithoutTheQuestion) {
  const struct {
    const char* name;
    LinkTestVerdict verdict;
    const char* line;
  } cases[] = {
      {"no remark", BoxVerdict("Link to g.example is poor.  "), "Link to g.example is poor.\n"},
      {"remark", BoxVerdict("Link to g.example is unresponsive.  ", "It went quiet."),
       "Link to g.example is unresponsive.  It went quiet.\n"},
      {"status line only",
       LinkTestVerdict{0, "excellent", "Link to g.example is excellent.  ", "", false, false},
       "Link to g.example is excellent.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkTestOutcome outcome;
    outcome.verdict = c.verdict;
    EXPECT_EQ(ReportText(outcome), c.line);
  }
}

// The server's figures under the verdict, as the engine counted them over the thirty polls.
TEST(ReportOutputTest, ServerFiguresFollowTheVerdict) {
  const struct {
    const char* name;
    std::optional<uint32_t> average, best, worst;
    int loss;
    uint32_t received, sent;
    const char* figures;
  } cases[] = {
      {"every reply", 23, 20, 31, 0, 30, 30,
       "  average 23 ms, best 20 ms, worst 31 ms\n  loss 0% (30 replies of 30 sent)\n"},
      {"one reply", 140, 140, 140, 96, 1, 31,
       "  average 140 ms, best 140 ms, worst 140 ms\n  loss 96% (1 reply of 31 sent)\n"},
      // No round trip to average: none is made up.
      {"no reply", std::nullopt, std::nullopt, std::nullopt, 100, 0, 30,
       "  no replies, so no round-trip times\n  loss 100% (0 replies of 30 sent)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkTestHost server;
    server.host_name = "game-9.example";
    server.address = "203.0.113.9";
    server.average_ms = c.average;
    server.best_ms = c.best;
    server.worst_ms = c.worst;
    server.loss_percent = c.loss;
    server.received = c.received;
    server.sent = c.sent;
    LinkTestOutcome outcome;
    outcome.verdict = BoxVerdict("Link to game-9.example is below average.  ");
    outcome.server = server;
    EXPECT_EQ(ReportText(outcome),
              std::string("Link to game-9.example is below average.\n") + c.figures);
    // The report, when there is one, comes after them.
    outcome.report = LinkReportParts{std::nullopt, "Host Name\r\n"};
    EXPECT_EQ(ReportText(outcome), std::string("Link to game-9.example is below average.\n") +
                                       c.figures + "\nReport for the support desk:\n\nHost Name\n");
  }
}

TEST(ReportOutputTest, ReportWithoutHeaderIsPrintedWholeWithTerminalLineEnds) {
  LinkTestOutcome outcome;
  outcome.verdict = BoxVerdict("Link to x is poor.  ");
  outcome.report =
      LinkReportParts{std::nullopt, "Link to x is poor.  \nHost Name\r\nx  1\r\nlone\rend"};
  EXPECT_EQ(ReportText(outcome),
            "Link to x is poor.\n\nReport for the support desk:\n\n"
            "Link to x is poor.  \nHost Name\nx  1\nlone\nend\n");
}

// The JSON names every figure of a row, a number or null, and the report's parts: the same
// keys whatever the test came to.
TEST(ReportOutputTest, JsonCarriesTheOutcomesNumbersAndReport) {
  LinkTestHost hop;
  hop.host_name = "r2.example.net";
  hop.address = "198.51.100.2";
  hop.rating = 4;
  hop.hop = 2;
  hop.time_ms = 12;
  hop.average_ms = 11;
  hop.loss_percent = 6;
  hop.received = 15;
  hop.sent = 16;
  hop.best_ms = 9;
  hop.worst_ms = 340;
  hop.jitter_us = 1005;
  hop.loss_bursts = 1;
  hop.longest_loss_run = 3;
  LinkTestHost silent;
  silent.host_name = "* Unknown Host *";
  silent.address = "0.0.0.0";
  silent.hop = 3;
  silent.time_ms = 0;
  LinkTestOutcome outcome;
  outcome.verdict = BoxVerdict("Link to r2.example.net is poor.  ");
  outcome.server = hop;
  outcome.hops = {hop, silent};
  outcome.report = LinkReportParts{LinkReportHeaderFields{5, "support@example.org"}, "a\r\nb\r\n"};
  const std::string hop_json =
      "{\"host_name\": \"r2.example.net\", \"address\": \"198.51.100.2\", \"hop\": 2, "
      "\"time_ms\": 12, \"average_ms\": 11, \"loss_percent\": 6, \"received\": 15, \"sent\": 16, "
      "\"best_ms\": 9, \"worst_ms\": 340, \"rating\": 4, \"rating_name\": \"poor\", "
      "\"jitter_ms\": 1.005, \"loss_bursts\": 1, \"longest_loss_run\": 3}";
  const std::string silent_json =
      "{\"host_name\": \"* Unknown Host *\", \"address\": \"0.0.0.0\", \"hop\": 3, "
      "\"time_ms\": 0, \"average_ms\": null, \"loss_percent\": null, \"received\": null, "
      "\"sent\": null, \"best_ms\": null, \"worst_ms\": null, \"rating\": 7, "
      "\"rating_name\": \"unresponsive\", \"jitter_ms\": null, \"loss_bursts\": null, "
      "\"longest_loss_run\": null}";
  const std::string json = Compact(ReportJson(outcome));
  EXPECT_EQ(json,
            "{\"host\": \"r2.example.net\", \"address\": \"198.51.100.2\", \"rating\": 4, "
            "\"rating_name\": \"poor\", \"verdict\": \"Link to r2.example.net is poor.\", "
            "\"server\": " +
                hop_json + ", \"hops\": [" + hop_json + ", " + silent_json +
                "], \"report\": {\"mailbox\": \"support@example.org\", \"route_hosts\": 5, "
                "\"text\": \"a\\nb\\n\"}}");
  // Without a header the report has no mailbox to name and no route length.
  outcome.report = LinkReportParts{std::nullopt, "a\r\n"};
  EXPECT_NE(Compact(ReportJson(outcome))
                .find("\"report\": {\"mailbox\": \"\", \"route_hosts\": null, \"text\": \"a\\n\"}"),
            std::string::npos);
}

}  // namespace
}  // namespace zl
