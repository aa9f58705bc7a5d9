// The Link Test against the in-memory window (its polling engine the real one, its observer
// mirroring the test's rows and texts into it, as the main window's does) and a scripted
// network: a route of hops in front of the game server, each with its own answer time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "core/command_ids.h"
#include "core/row_statistics.h"
#include "core/string_table.h"
#include "linktest/link_report.h"
#include "linktest/link_test_thread.h"
#include "monitor/poll_engine.h"
#include "platform/status_code.h"
#include "platform/utf8_text.h"
#include "record/sample_sink.h"
#include "support/command_printing.h"
#include "support/fakes.h"
#include "support/wait.h"

namespace zl {
namespace {

using test::Ip;

constexpr char kServer[] = "203.0.113.9";
constexpr char kLocal[] = "192.0.2.77";
constexpr std::array<uint32_t, kSettingCount> kUserSettings = {900, 100, 32, 250, 2, 12, 1, 1};
constexpr int kUserColumnWidths[kResultColumns] = {168, 94, 36, 60, 56, 52, 56, 92};

// Tells the scripted network when polling turns on and off: the engine marks both for the
// record, the stop in the very step that turns polling off.
struct PollMarks : SampleSink {
  std::function<void(bool)> on_polling;
  void AddSample(RecordSample) override {}
  void PollingStarted(int64_t) override { on_polling(true); }
  void PollingStopped(int64_t) override { on_polling(false); }
  void AddLinkTest(LinkTestEntry) override {}
};

uint32_t ProbesSentTo(ResultList& list, int row) { return list.Row(row).polls.probes_sent; }

// A hop of the route; an empty address is a router that never answers.
struct Hop {
  std::string address;
  uint32_t ms = 10;
};

class LinkTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.Restore(kUserSettings);
    for (int c = 0; c < kResultColumns; ++c) window.list.SetColumnWidth(c, kUserColumnWidths[c]);
    resolver.AddHost("game.example", "game.example", {kServer});
    resolver.AddReverse(kServer, "game-9.example");
    resolver.AddReverse(kLocal, "pc-7.home.example.org");
    window.combo.SetEditText("Game (game.example)");
    window.on_command = [this](CommandId id) {
      if (id == CommandId::kPoll) engine->TogglePolling();
    };
    echo.SetScript([this](const EchoOptions& o) { return Answer(o); });
    engine = std::make_unique<PollEngine>(window, settings, poll, NetServices{&resolver, &echo});
    poll_marks_.on_polling = [this](bool on) {
      std::lock_guard lock(mu_);
      polling_ = on;
      if (on) poll_runs_.emplace_back();
      cv_.notify_all();
    };
    engine->SetSampleSink(&poll_marks_);
    ASSERT_TRUE(engine->Start());
  }
  void TearDown() override { engine->Shutdown(); }

  LinkTestContext Context(test::FakeLinkTestObserver& ui) {
    LinkTestContext ctx;
    ctx.poll_engine = engine.get();
    ctx.combo = &window.combo;
    ctx.net = NetServices{&resolver, &echo};
    ui.MirrorInto(window);
    ctx.observer = &ui;
    ctx.advanced_mode = [&ui] { return ui.Advanced(); };
    ctx.units = DialogBaseUnits{8, 16};
    ctx.local_host.source_address = [this](const IpAddress& destination, IpAddress* source) {
      std::lock_guard lock(mu_);
      source_asked_for_ = destination;
      *source = Ip(kLocal);
      return true;
    };
    ctx.local_host.host_name = [] { return std::string("pc-7"); };
    return ctx;
  }
  LinkTestOutcome Run(test::FakeLinkTestObserver& ui, std::stop_token stop = {}) {
    return RunLinkTest(Context(ui), stop);
  }

  // The route in front of the server, from TTL 2 on (the test skips the first hop); the server
  // answers at the TTL after the last hop.
  // The server's address, for a test over IPv6.
  void UseServer(const std::string& address) {
    std::lock_guard lock(mu_);
    server_ = address;
  }
  void Route(std::vector<Hop> hops, uint32_t server_ms) {
    std::lock_guard lock(mu_);
    hops_ = std::move(hops);
    server_ms_ = server_ms;
  }
  // The server answers only its first `answers` echoes from now on (-1: all).
  void AnswersOfServer(int answers) {
    std::lock_guard lock(mu_);
    server_answers_ = answers;
    server_echoes_ = 0;
  }
  // Holds every echo to the server after the first `count` until Release().
  void HoldServerAfter(int count) {
    std::lock_guard lock(mu_);
    hold_after_ = count;
  }
  // The echoes of each polling run, from the engine's mark of polling on to its mark of off, by
  // destination.
  std::vector<std::map<std::string, int>> PollRuns() {
    std::lock_guard lock(mu_);
    return poll_runs_;
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  int ServerEchoes() {
    std::lock_guard lock(mu_);
    return server_echoes_;
  }
  IpAddress SourceAskedFor() {
    std::lock_guard lock(mu_);
    return source_asked_for_;
  }

  EchoReply Answer(const EchoOptions& o) {
    std::unique_lock lock(mu_);
    if (polling_) ++poll_runs_.back()[AddressText(o.destination)];
    if (o.destination == Ip(server_)) {
      const size_t hop = o.ttl >= 2 ? o.ttl - 2u : 0u;
      if (hop < hops_.size()) {
        if (hops_[hop].address.empty()) return {IpAddress{}, kIpReqTimedOut, 0};
        return {Ip(hops_[hop].address), kIpTtlExpiredTransit, hops_[hop].ms};
      }
      ++server_echoes_;
      if (hold_after_ >= 0 && server_echoes_ > hold_after_)
        cv_.wait(lock, [&] { return released_; });
      if (server_answers_ >= 0 && server_echoes_ > server_answers_)
        return {IpAddress{}, kIpReqTimedOut, 0};
      return {o.destination, 0, server_ms_};
    }
    for (const Hop& h : hops_)
      if (!h.address.empty() && Ip(h.address) == o.destination) return {o.destination, 0, h.ms};
    return {IpAddress{}, kIpReqTimedOut, 0};
  }

  // What every end leaves: the user's settings, polling off, the window unlocked.
  void ExpectRestored(test::FakeLinkTestObserver& ui) {
    EXPECT_EQ(settings.Snapshot(), kUserSettings);
    EXPECT_EQ(&engine->RunSettings(), &settings);
    EXPECT_FALSE(poll.On());
    for (CommandId id : {CommandId::kTraceroute, CommandId::kPing, CommandId::kPoll,
                         CommandId::kWhoIs, CommandId::kDnsLookup, CommandId::kLinkTest})
      EXPECT_TRUE(window.IsToolbarButtonEnabled(id)) << id;
    EXPECT_TRUE(ui.ListAndDropDownEnabled());
    for (const auto& [id, enabled] : ui.MenuItems()) EXPECT_TRUE(enabled) << id;
    EXPECT_EQ(ui.Ended(), 1);
    for (int c = 0; c < kResultColumns; ++c)
      EXPECT_EQ(window.list.ColumnWidth(c), kUserColumnWidths[c]) << c;
  }
  // Every progress position lies within the range in force.
  void ExpectProgressInRange(test::FakeLinkTestObserver& ui) {
    for (const auto& step : ui.ProgressPositions()) {
      EXPECT_GE(step.position, 0);
      EXPECT_LE(step.position, step.maximum);
    }
  }
  bool Saw(const std::string& status) {
    for (const std::string& s : window.StatusHistory())
      if (s == status) return true;
    return false;
  }

  test::FakeWindow window;
  test::FakeResolver resolver;
  test::FakeEchoService echo;
  ProbeSettings settings;
  PollState poll;
  std::unique_ptr<PollEngine> engine;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Hop> hops_;
  std::string server_ = kServer;
  uint32_t server_ms_ = 100;
  int server_answers_ = -1;  // -1: every echo
  int server_echoes_ = 0;
  PollMarks poll_marks_;
  bool polling_ = false;  // between the engine's marks of polling on and off
  std::vector<std::map<std::string, int>> poll_runs_;
  int hold_after_ = -1;
  bool released_ = false;
  IpAddress source_asked_for_;
};

TEST_F(LinkTestTest, VerdictByModeAndRating) {
  const std::string question = LoadString(kStrLinkTestQuestion);
  struct Case {
    bool advanced;
    uint32_t server_ms;  // 0: answers the ping, then no poll
    const char* name;
    const char* remark;
    bool box;
    bool ask;
  } cases[] = {
      {false, 100, "excellent", "", true, false},
      {false, 300, "average", "", true, false},
      {false, 400, "below average", "", true, true},
      {false, 700, "extremely poor", "", true, true},
      {false, 0, "unresponsive",
       "The server answered the first echo request, then none of the polls that followed.", true,
       true},
      {true, 100, "excellent", "", false, false},
      {true, 300, "average", "", false, false},
      {true, 400, "below average", "", true, true},
      {true, 0, "unresponsive",
       "The server answered the first echo request, then none of the polls that followed.", true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.advanced ? "advanced, " : "simple, ") + c.name);
    Route({}, c.server_ms == 0 ? 100 : c.server_ms);
    AnswersOfServer(c.server_ms == 0 ? 1 : -1);
    test::FakeLinkTestObserver ui(c.advanced);
    const LinkTestOutcome outcome = Run(ui);

    const std::string verdict = std::string("Link to game-9.example is ") + c.name + ".  ";
    EXPECT_EQ(outcome.end, LinkTestEnd::kRated);
    EXPECT_EQ(outcome.ping.end, PingEnd::kAnswered);
    ASSERT_TRUE(outcome.verdict);
    EXPECT_EQ(outcome.verdict->rating_name, c.name);
    EXPECT_EQ(outcome.verdict->text, verdict);
    EXPECT_EQ(outcome.verdict->remark, c.remark);
    EXPECT_EQ(outcome.verdict->box_shown, c.box);
    EXPECT_EQ(outcome.verdict->offered_diagnostics, c.ask);
    // The server's figures are the engine's counts: the ping's round trip, then the polls'.
    ASSERT_TRUE(outcome.server);
    const LinkTestHost& server = *outcome.server;
    EXPECT_EQ(server.host_name, "game-9.example");
    EXPECT_EQ(server.address, kServer);
    EXPECT_EQ(server.rating, outcome.verdict->rating);
    EXPECT_EQ(server.hop, std::nullopt);
    ASSERT_TRUE(server.sent);
    EXPECT_EQ(*server.sent, 30u);
    const uint32_t ms = c.server_ms == 0 ? 100 : c.server_ms;
    EXPECT_EQ(server.time_ms, ms);
    if (c.server_ms == 0) {  // no poll answered: nothing to average, all lost
      EXPECT_EQ(server.received, 0u);
      EXPECT_EQ(server.loss_percent, 100);
      EXPECT_EQ(server.average_ms, std::nullopt);
      EXPECT_EQ(server.best_ms, std::nullopt);
      EXPECT_EQ(server.worst_ms, std::nullopt);
    } else {
      EXPECT_EQ(server.received, server.sent);
      EXPECT_EQ(server.loss_percent, 0);
      EXPECT_EQ(server.average_ms, ms);
      EXPECT_EQ(server.best_ms, ms);
      EXPECT_EQ(server.worst_ms, ms);
    }
    EXPECT_TRUE(outcome.hops.empty());
    EXPECT_FALSE(outcome.report);
    EXPECT_EQ(window.Status(), verdict);
    auto verdicts = ui.Verdicts();
    if (!c.box) {
      EXPECT_TRUE(verdicts.empty());
    } else {
      ASSERT_EQ(verdicts.size(), 1u);
      EXPECT_EQ(verdicts[0].text, verdict + c.remark + "\n" + (c.ask ? question : ""));
      EXPECT_EQ(verdicts[0].ask, c.ask);
    }
    // The server was polled thirty times after the ping; answering No ends the test there.
    EXPECT_EQ(window.list.Row(0).polls.probes_sent, 30u);
    EXPECT_FALSE(Saw("Performing traceroute ..."));
    EXPECT_TRUE(ui.Reports().empty());
    ExpectRestored(ui);
    // The progress bar went over the thirty polls.
    EXPECT_EQ(ui.ProgressRanges(), (std::vector<std::pair<int, int>>{{0, 30}}));
    ExpectProgressInRange(ui);
  }
}

TEST_F(LinkTestTest, LocksTheWindowAndPollsWithItsOwnSettingsWhileItRuns) {
  Route({}, 400);
  for (bool advanced : {false, true}) {
    SCOPED_TRACE(advanced ? "advanced" : "simple");
    test::FakeLinkTestObserver ui(advanced);
    ui.answer = [&](const std::string&, bool) {
      // Polling runs with the test's settings; the user's are never touched.
      EXPECT_EQ(engine->RunSettings().Snapshot(), kLinkTestSettings);
      EXPECT_EQ(settings.Snapshot(), kUserSettings);
      for (CommandId id : {CommandId::kTraceroute, CommandId::kPing, CommandId::kPoll,
                           CommandId::kWhoIs, CommandId::kDnsLookup, CommandId::kLinkTest})
        EXPECT_FALSE(window.IsToolbarButtonEnabled(id)) << id;
      EXPECT_FALSE(ui.ListAndDropDownEnabled());
      // The mode switch, the settings and the server list update are grayed; the rest of the
      // menus stays usable.
      std::map<CommandId, bool> expected = {{CommandId::kExit, true},
                                            {CommandId::kAdvanced, false},
                                            {CommandId::kUpdateServerList, false},
                                            {CommandId::kLatencyHistory, true}};
      if (advanced) expected[CommandId::kCopy] = true, expected[CommandId::kSettings] = false;
      EXPECT_EQ(ui.MenuItems(), expected);
      return VerdictAnswer::kNo;
    };
    Run(ui);
    ASSERT_EQ(ui.Verdicts().size(), 1u);
    ExpectRestored(ui);
    // Every echo of the test went out with its own settings.
    for (const EchoOptions& o : echo.Sent()) {
      EXPECT_EQ(o.ttl, 64);
      EXPECT_EQ(o.timeout_ms, 1500u);
      EXPECT_EQ(o.data_size, 56u);
    }
  }
}

TEST_F(LinkTestTest, FailedPingEndsWithItsOwnTextAndNoBox) {
  struct Case {
    const char* entry;
    int server_answers;
    bool service_opens;
    const char* status;
    uint32_t status_code;  // 0: the echo service could not be opened
    size_t echoes;
  } cases[] = {
      {"Game (game.example)", 0, true, "Request timed out", kIpReqTimedOut, 3},
      {"nowhere.example", -1, true, "DNS lookup failed", kStDnsLookupFailed, 0},
      {"Game (game.example)", -1, false, "Ping error", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    window.combo.SetEditText(c.entry);
    AnswersOfServer(c.server_answers);
    echo.can_open = c.service_opens;
    const size_t before = echo.Sent().size();
    test::FakeLinkTestObserver ui(false);
    const LinkTestOutcome outcome = Run(ui);
    EXPECT_EQ(outcome.end, LinkTestEnd::kNotPinged);
    EXPECT_EQ(outcome.ping.end, PingEnd::kFailed);
    EXPECT_EQ(outcome.ping.status, c.status_code);
    EXPECT_FALSE(outcome.verdict);
    EXPECT_FALSE(outcome.server);
    EXPECT_EQ(window.Status(), c.status);
    EXPECT_EQ(echo.Sent().size() - before, c.echoes);
    EXPECT_TRUE(ui.Verdicts().empty());
    EXPECT_EQ(window.list.RowCount(), 0);
    ExpectRestored(ui);
  }
}

TEST_F(LinkTestTest, TraceWithoutRowsEndsWithoutAReport) {
  Route({{"198.51.100.2"}}, 400);
  test::FakeLinkTestObserver ui(true);
  ui.answer = [&](const std::string&, bool) {
    echo.can_open = false;  // the trace ends at once, before its first hop
    return VerdictAnswer::kYes;
  };
  // The trace ends at once, before its first hop. Its end must be handled after the start's
  // own status text, never before: the start is one of the observer's steps. Inside that step
  // (as its "Performing traceroute ..." is shown) a while lets an end that does not wait for
  // the step come first. The while is the premise (time for an end that wrongly does not
  // wait), not a wait for something that comes; the order of the texts below fails the test.
  ui.on_status = [&](const std::string& text) {
    if (text != "Performing traceroute ...") return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!Saw("ICMP general failure") && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const LinkTestOutcome outcome = Run(ui);
  const std::vector<std::string> statuses = window.StatusHistory();
  const auto start = std::find(statuses.begin(), statuses.end(), "Performing traceroute ...");
  ASSERT_NE(start, statuses.end());
  EXPECT_NE(std::find(start, statuses.end(), "ICMP general failure"), statuses.end())
      << "the trace's end was handled before its start";
  EXPECT_EQ(outcome.end, LinkTestEnd::kNoRoute);
  ASSERT_TRUE(outcome.verdict);
  EXPECT_EQ(outcome.verdict->rating_name, "below average");
  EXPECT_TRUE(outcome.hops.empty());
  EXPECT_FALSE(outcome.report);
  EXPECT_EQ(window.Status(), "ICMP general failure");
  EXPECT_EQ(window.ButtonImage(CommandId::kTraceroute), kImgTraceroute);
  EXPECT_EQ(window.list.RowCount(), 0);
  EXPECT_TRUE(ui.Reports().empty());
  ExpectRestored(ui);
}

TEST_F(LinkTestTest, DiagnosticsReportEveryHopAndKeepTheWeakOnes) {
  resolver.AddReverse("198.51.100.2", "r2.example.net");
  resolver.AddReverse("198.51.100.3", "core-3.example.net");
  Route({{"198.51.100.2", 10}, {"198.51.100.3", 300}, {""}, {"198.51.100.5", 500}}, 400);
  test::FakeLinkTestObserver ui(false);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  std::vector<ListedRow> listed;
  ui.on_results = [&](const std::string&) { listed = window.list.Rows(); };
  // The report's table is laid out at its own widths, never by borrowing the user's list.
  window.list.width_changes = 0;
  const LinkTestOutcome outcome = Run(ui);
  EXPECT_EQ(window.list.width_changes.load(), 0);

  auto reports = ui.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(outcome.end, LinkTestEnd::kDiagnosed);
  const std::string letter = LoadString(2051);
  const std::string expected =
      "7|support@example.org|" + letter.substr(0, letter.find("%s")) + "below average" +
      letter.substr(letter.find("%s") + 2) +
      "Traceroute from pc-7.home.example.org (192.0.2.77)\r\n"
      "to game-9.example (203.0.113.9):\r\n"
      "Host Name                           IP Address        Hop  Ping Avg  % Loss\r\n"
      "r2.example.net                      198.51.100.2      2    10ms      0%\r\n"
      "core-3.example.net                  198.51.100.3      3    300ms     0%\r\n"
      "* Unknown Host *                    0.0.0.0           4\r\n"
      "* Unknown Host *                    198.51.100.5      5    500ms     0%\r\n"
      "game-9.example                      203.0.113.9       6    400ms     0%\r\n";
  EXPECT_EQ(reports[0], expected);
  EXPECT_EQ(SourceAskedFor(), Ip(kServer));
  // The dialog was given the outcome's report, header and body.
  ASSERT_TRUE(outcome.report);
  ASSERT_TRUE(outcome.report->header);
  EXPECT_EQ(outcome.report->header->route_host_count, 7);
  EXPECT_EQ(outcome.report->header->mailbox, "support@example.org");
  EXPECT_EQ(outcome.report->body, expected.substr(std::string("7|support@example.org|").size()));
  EXPECT_EQ(LinkReportText(*outcome.report), reports[0]);

  // Every hop, the good and the silent ones too, with the figures the engine counted. A hop
  // that never answered is never polled: it has no counts at all.
  const struct {
    const char* host_name;
    const char* address;
    uint32_t hop;
    int rating;
    std::optional<uint32_t> average_ms;
  } hops[] = {
      {"r2.example.net", "198.51.100.2", 2, 0, 10},
      {"core-3.example.net", "198.51.100.3", 3, 2, 300},
      {"* Unknown Host *", "0.0.0.0", 4, 7, std::nullopt},
      {"* Unknown Host *", "198.51.100.5", 5, 4, 500},
      {"game-9.example", "203.0.113.9", 6, 3, 400},
  };
  ASSERT_EQ(outcome.hops.size(), std::size(hops));
  for (size_t i = 0; i < std::size(hops); ++i) {
    SCOPED_TRACE(hops[i].address);
    const LinkTestHost& hop = outcome.hops[i];
    EXPECT_EQ(hop.host_name, hops[i].host_name);
    EXPECT_EQ(hop.address, hops[i].address);
    EXPECT_EQ(hop.hop, hops[i].hop);
    EXPECT_EQ(hop.rating, hops[i].rating);
    EXPECT_EQ(hop.average_ms, hops[i].average_ms);
    EXPECT_EQ(hop.best_ms, hops[i].average_ms);
    EXPECT_EQ(hop.worst_ms, hops[i].average_ms);
    if (hops[i].average_ms) {
      EXPECT_EQ(hop.time_ms, hops[i].average_ms);
      EXPECT_EQ(hop.loss_percent, 0);
      ASSERT_TRUE(hop.sent);
      EXPECT_GE(*hop.sent, 15u);
      EXPECT_EQ(hop.received, hop.sent);
    } else {
      EXPECT_EQ(hop.sent, std::nullopt);
      EXPECT_EQ(hop.received, std::nullopt);
      EXPECT_EQ(hop.loss_percent, std::nullopt);
    }
  }

  // The dialog sees only the hops rated below average to extremely poor, with their figures.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(RowCells(listed[0])[kColAddress], "198.51.100.5 ");
  EXPECT_EQ(listed[0].rating, 4);
  EXPECT_EQ(RowCells(listed[0])[kColLoss], "0%");
  EXPECT_EQ(RowCells(listed[1])[kColAddress], "203.0.113.9 ");
  EXPECT_EQ(listed[1].rating, 3);
  EXPECT_EQ(window.list.RowCount(), 2);
  EXPECT_EQ(window.Status(), "Continuous ping halted");
  ExpectRestored(ui);

  // Progress: 30 polls of the server, the trace against 30 hops, then the hops' polls.
  auto ranges = ui.ProgressRanges();
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, 30}, {0, 45}, {0, 20}}));
  ExpectProgressInRange(ui);

  // What the progress stands for: each phase once and in order, its count rising from where
  // the phase begins, never past its end, and the polls' counts up to the full number. The
  // trace begins at hop 2 and the server is hop 6.
  const struct {
    LinkTestPhase phase;
    int first;
    int highest;
    bool ends_at_highest;
    int total;
  } phases[] = {
      {LinkTestPhase::kPingingServer, 0, 0, true, 0},
      {LinkTestPhase::kPollingServer, 0, 30, true, 30},
      {LinkTestPhase::kTracing, 2, 6, false, 0},
      {LinkTestPhase::kPollingHops, 0, 15, true, 15},
  };
  const std::vector<LinkTestStep> steps = ui.ProgressSteps();
  size_t at = 0;
  for (const auto& p : phases) {
    SCOPED_TRACE("phase " + std::to_string(static_cast<int>(p.phase)));
    ASSERT_LT(at, steps.size());
    EXPECT_EQ(steps[at].phase, p.phase);
    EXPECT_EQ(steps[at].count, p.first);
    int last = p.first;
    for (; at < steps.size() && steps[at].phase == p.phase; ++at) {
      EXPECT_GE(steps[at].count, last);
      EXPECT_LE(steps[at].count, p.highest);
      EXPECT_EQ(steps[at].total, p.total);
      last = steps[at].count;
    }
    if (p.ends_at_highest) {
      EXPECT_EQ(last, p.highest);
    }
  }
  EXPECT_EQ(at, steps.size());
}

// The scripted echoes come back at once and the Link Test's ping pause is 0, so the engine polls
// as fast as it can loop, as over loopback: between two of the test's looks at a count it would
// send hundreds of probes more. It stops at the test's own counts, where the probes are sent.
TEST_F(LinkTestTest, PollsTheServerThirtyTimesAndEveryHopFifteenHoweverFastTheAnswers) {
  Route({{"198.51.100.2", 10}, {""}, {"198.51.100.5", 500}}, 400);
  test::FakeLinkTestObserver ui(false);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  const LinkTestOutcome outcome = Run(ui);
  ASSERT_EQ(outcome.end, LinkTestEnd::kDiagnosed);

  // The server's run, then the hops' run (the silent hop is never probed); nothing else polled.
  using Polls = std::map<std::string, int>;
  EXPECT_EQ(PollRuns(),
            (std::vector<Polls>{
                {{kServer, kServerPolls}},
                {{"198.51.100.2", kHopPolls}, {"198.51.100.5", kHopPolls}, {kServer, kHopPolls}},
            }));
  ASSERT_TRUE(outcome.server);
  EXPECT_EQ(outcome.server->sent, 30u);
  EXPECT_EQ(outcome.server->received, 30u);
  ASSERT_EQ(outcome.hops.size(), 4u);
  for (const LinkTestHost& hop : outcome.hops) {
    SCOPED_TRACE(hop.address);
    EXPECT_EQ(hop.sent, hop.address == "0.0.0.0" ? std::nullopt : std::optional<uint32_t>(15));
  }
  ExpectRestored(ui);

  // The count ends with the test: the user's own polling afterwards goes on past it.
  poll.SetRange(0, -1);
  engine->TogglePolling();
  EXPECT_TRUE(test::Until([&] { return ProbesSentTo(window.list, 0) > kHopPolls; }));
  engine->TogglePolling();
  EXPECT_GT(ProbesSentTo(window.list, 0), static_cast<uint32_t>(kHopPolls));
}

// With no window's engine handed over, the test polls its rows with an engine of its own and
// touches nothing but its observer: the rows it lists, figures and all, the texts and the
// button pictures reach the window only through the observer, and the window's own engine and
// list stay as they were.
TEST_F(LinkTestTest, WithoutAWindowsEngineEverythingGoesThroughTheObserver) {
  Route({{"198.51.100.2", 10}, {""}, {"198.51.100.5", 500}}, 400);
  test::FakeLinkTestObserver ui(false);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  LinkTestContext ctx = Context(ui);
  ctx.poll_engine = nullptr;
  test::FakeWindow shown;
  ui.MirrorInto(shown);
  const LinkTestOutcome outcome = RunLinkTest(ctx, std::stop_token());
  ASSERT_EQ(outcome.end, LinkTestEnd::kDiagnosed);

  // The rows shown are the weak hops, each with the figures the outcome gives it.
  std::vector<LinkTestHost> weak;
  for (const LinkTestHost& hop : outcome.hops)
    if (hop.rating >= 3 && hop.rating <= 6) weak.push_back(hop);
  const std::vector<ListedRow> rows = shown.list.Rows();
  ASSERT_EQ(rows.size(), weak.size());
  ASSERT_FALSE(rows.empty());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].address);
    EXPECT_EQ(rows[i].address, weak[i].address);
    EXPECT_EQ(rows[i].rating, weak[i].rating);
    EXPECT_EQ(rows[i].polls.probes_sent, 15u);
    EXPECT_EQ(std::optional<uint32_t>(rows[i].polls.probes_sent), weak[i].sent);
    EXPECT_EQ(rows[i].average_ms, weak[i].average_ms);
  }
  const std::vector<std::string> statuses = shown.StatusHistory();
  for (const char* text :
       {"Pinging ...", "Ping Success", "Performing traceroute ...", "Traceroute successful",
        "Link to game-9.example is below average.  ", "Continuous ping halted"})
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), text), statuses.end()) << text;
  EXPECT_EQ(shown.ButtonImage(CommandId::kTraceroute), kImgTraceroute);
  EXPECT_EQ(shown.ButtonImage(CommandId::kPoll), kImgPoll);
  for (CommandId id : kCommandButtons) EXPECT_TRUE(shown.IsToolbarButtonEnabled(id)) << id;

  // The window's engine never polled, and its list and status line were never touched.
  EXPECT_TRUE(PollRuns().empty());
  EXPECT_EQ(window.list.RowCount(), 0);
  EXPECT_TRUE(window.StatusHistory().empty());
  EXPECT_EQ(settings.Snapshot(), kUserSettings);
}

// Names from the resolver are bytes: one that is no UTF-8 (this machine's, the server's) must
// not make the whole report undecodable for the view and the mail.
// Over IPv6 the report names the player's computer by its IPv6 source address toward the
// server, and shows every address whole, however long, with the silent hop as "::".
TEST_F(LinkTestTest, OverIpv6TheReportShowsEveryAddressWhole) {
  const std::string server = "2001:db8:aaaa:bbbb:cccc:dddd:eeee:9";
  UseServer(server);
  resolver.AddHost("game.example", "game.example", {server});
  resolver.AddReverse(server, "game-9.example");
  resolver.AddReverse("2001:db8::77", "pc-7.home.example.org");
  Route({{"2001:db8:aaaa:bbbb:cccc:dddd:eeee:2", 300}, {""}}, 400);
  test::FakeLinkTestObserver ui(false);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  LinkTestContext ctx = Context(ui);
  IpAddress asked;
  ctx.local_host.source_address = [&](const IpAddress& destination, IpAddress* source) {
    asked = destination;
    *source = Ip("2001:db8::77");
    return true;
  };
  const LinkTestOutcome outcome = RunLinkTest(ctx, std::stop_token());
  EXPECT_EQ(outcome.end, LinkTestEnd::kDiagnosed);
  EXPECT_EQ(asked, Ip(server));
  auto reports = ui.Reports();
  ASSERT_EQ(reports.size(), 1u);
  const std::string& report = reports[0];
  EXPECT_NE(report.find("Traceroute from pc-7.home.example.org (2001:db8::77)\r\n"
                        "to game-9.example (2001:db8:aaaa:bbbb:cccc:dddd:eeee:9):\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(" 2001:db8:aaaa:bbbb:cccc:dddd:eeee:2 2"), std::string::npos) << report;
  EXPECT_NE(report.find(" ::                                  3"), std::string::npos) << report;
  EXPECT_NE(report.find(" 2001:db8:aaaa:bbbb:cccc:dddd:eeee:9 4"), std::string::npos) << report;
  // The hop that never answered was never polled.
  ASSERT_EQ(outcome.hops.size(), 3u);
  EXPECT_EQ(outcome.hops[1].address, "::");
  EXPECT_FALSE(outcome.hops[1].sent.has_value());
  ExpectRestored(ui);
}

// Between the destination's row and the trace's end, the rows listed are one ahead of the hop
// at work: the progress names the destination's hop, never the one after it.
TEST_F(LinkTestTest, TheTracesProgressNeverNamesAHopPastTheDestination) {
  Route({{"198.51.100.2", 10}}, 400);  // the server answers at TTL 3
  test::FakeLinkTestObserver ui(false);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  // The trace holds its end until the Link Test has looked at it twice more: without those
  // looks the test shows nothing, so a hold that runs out fails it.
  std::atomic<bool> held{false};
  ui.on_status = [&](const std::string& text) {
    if (text != "Traceroute successful") return;
    const size_t seen = ui.ProgressSteps().size();
    held = test::Until([&] { return ui.ProgressSteps().size() >= seen + 2; });
  };
  const LinkTestOutcome outcome = Run(ui);
  EXPECT_TRUE(held.load()) << "the Link Test never looked at the held trace twice";
  EXPECT_EQ(outcome.end, LinkTestEnd::kDiagnosed);
  int tracing_steps = 0;
  for (const LinkTestStep& step : ui.ProgressSteps()) {
    if (step.phase != LinkTestPhase::kTracing) continue;
    ++tracing_steps;
    EXPECT_LE(step.count, 3);
  }
  EXPECT_GE(tracing_steps, 3);
}

TEST_F(LinkTestTest, ReportIsUtf8WhateverTheNamesHold) {
  resolver.AddReverse(kLocal, "pc-\xE9.home.example.org");
  resolver.AddReverse(kServer, "game-\xFF.example");
  Route({{"198.51.100.2", 10}}, 400);
  test::FakeLinkTestObserver ui(false);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  Run(ui);
  auto reports = ui.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(IsUtf8(reports[0]));
  EXPECT_NE(reports[0].find("Traceroute from pc-\uFFFD.home.example.org (192.0.2.77)\r\n"
                            "to game-\uFFFD.example (203.0.113.9):"),
            std::string::npos)
      << reports[0];
}

TEST_F(LinkTestTest, RouteHostCountIsTheHopRowsPlusTheSkippedHops) {
  struct Case {
    int routers;  // in front of the server, from TTL 2
    const char* header;
  } cases[] = {{10, "13|support@example.org|"}, {12, "15|support@example.org|"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    std::vector<Hop> hops;
    for (int i = 0; i < c.routers; ++i) hops.push_back({"198.51.100." + std::to_string(i + 2)});
    Route(hops, 450);
    test::FakeLinkTestObserver ui(true);
    ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
    Run(ui);
    auto reports = ui.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].substr(0, std::string(c.header).size()), c.header);
    ExpectRestored(ui);
  }
}

TEST_F(LinkTestTest, RouteThatNeverReachesTheServerStillEnds) {
  // Two routers answer, then silence up to the hop limit: the last row is "0.0.0.0 ", which
  // polling never probes, so only the engine's passes can end the hops' polls.
  std::vector<Hop> hops = {{"198.51.100.2"}, {"198.51.100.3"}};
  hops.resize(40);
  Route(hops, 450);
  test::FakeLinkTestObserver ui(false);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  Run(ui);
  auto reports = ui.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].substr(0, 3), "31|");  // 29 hop rows, TTL 2 to 30
  EXPECT_NE(reports[0].find("to * Unknown Host * (0.0.0.0):\r\n"), std::string::npos);
  EXPECT_EQ(window.list.RowCount(), 0);  // nothing answered poorly
  ExpectRestored(ui);
}

TEST_F(LinkTestTest, LongRouteWithLongNamesComesOutWhole) {
  const std::string local_name = std::string(200, 'l') + ".example.org";
  resolver.AddReverse(kLocal, local_name);
  std::vector<Hop> hops;
  for (int i = 0; i < 28; ++i) {
    const std::string address = "198.51.100." + std::to_string(i + 2);
    hops.push_back({address, 400});
    resolver.AddReverse(address, std::string(240, static_cast<char>('a' + i % 26)) + ".net");
  }
  resolver.AddReverse(kServer, std::string(250, 's') + ".example");
  Route(hops, 400);
  test::FakeLinkTestObserver ui(false);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  Run(ui);
  auto reports = ui.Reports();
  ASSERT_EQ(reports.size(), 1u);
  const std::string& report = reports[0];
  EXPECT_EQ(report.substr(0, 23), "31|support@example.org|");
  // The route line names both ends in full; the table has its title and all 29 hops, each cut
  // to its column.
  EXPECT_NE(report.find("Traceroute from " + local_name + " (192.0.2.77)\r\nto " +
                        std::string(250, 's') + ".example (203.0.113.9):\r\n"),
            std::string::npos);
  const size_t table = report.find("Host Name ");
  ASSERT_NE(table, std::string::npos);
  std::vector<std::string> lines;
  for (size_t at = table; at < report.size();) {
    size_t end = report.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "the last line ends in CR LF";
    lines.push_back(report.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[1].substr(0, 36), std::string(36, 'a'));
  EXPECT_EQ(lines[28].substr(0, 36), std::string(36, 'b'));
  EXPECT_EQ(lines[29].substr(0, 54), std::string(36, 's') + "203.0.113.9       ");
  EXPECT_EQ(window.list.RowCount(), 29);  // every hop rated below average
  ExpectRestored(ui);
}

TEST_F(LinkTestTest, WithoutALocalAddressTheReportHasNoHeader) {
  Route({{"198.51.100.2"}}, 400);
  test::FakeLinkTestObserver ui(false);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  LinkTestContext ctx = Context(ui);
  ctx.local_host.source_address = [](const IpAddress&, IpAddress*) { return false; };
  const LinkTestOutcome outcome = RunLinkTest(ctx, std::stop_token());
  auto reports = ui.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(outcome.end, LinkTestEnd::kDiagnosed);
  ASSERT_TRUE(outcome.report);
  EXPECT_FALSE(outcome.report->header);
  EXPECT_EQ(outcome.report->body, reports[0]);
  // The verdict text, then the table on a line of its own, every line ending in CR LF.
  EXPECT_EQ(reports[0].find("Link to game-9.example is below average.  \r\n"), 0u);
  EXPECT_FALSE(SplitLinkReport(reports[0]).header);
  EXPECT_NE(reports[0].find("with the network?\r\n\r\nHost Name "), std::string::npos);
  for (size_t at = 0; (at = reports[0].find('\n', at)) != std::string::npos; ++at)
    ASSERT_TRUE(at > 0 && reports[0][at - 1] == '\r') << "a bare LF at " << at;
  ExpectRestored(ui);
}

// A stop (the window closing) at each kind of wait ends the test as every end does.
TEST_F(LinkTestTest, StopWhilePollingTheServer) {
  Route({}, 100);
  HoldServerAfter(3);  // the ping and two polls, then the next poll waits
  test::FakeLinkTestObserver ui(false);
  LinkTestRunner runner(Context(ui));
  ASSERT_TRUE(runner.Start());
  EXPECT_FALSE(runner.Start());  // one test at a time
  ASSERT_TRUE(test::Until([&] { return ServerEchoes() >= 4; }));
  ASSERT_EQ(ServerEchoes(), 4);
  runner.RequestStop();
  Release();
  runner.Stop();
  EXPECT_FALSE(runner.Running());
  EXPECT_TRUE(ui.Verdicts().empty());
  EXPECT_EQ(window.Status(), "Continuous ping halted");
  ExpectRestored(ui);
}

// The server's ping waits out no attempt once stopped: neither the echo in flight nor the two
// attempts after it.
TEST_F(LinkTestTest, StopDuringTheFirstPingEndsItAtOnce) {
  std::mutex mu;
  std::condition_variable cv;
  int server_echoes = 0;
  echo.SetScript([&](const EchoOptions& o) {
    if (o.destination != Ip(kServer)) return EchoReply{IpAddress{}, kIpReqTimedOut, 0};
    {
      std::lock_guard lock(mu);
      ++server_echoes;
      cv.notify_all();
    }
    return test::SilentHost(o);
  });
  test::FakeLinkTestObserver ui(false);
  LinkTestRunner runner(Context(ui));
  ASSERT_TRUE(runner.Start());
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return server_echoes > 0; });
  }
  runner.Stop();
  EXPECT_EQ(server_echoes, 1);
  EXPECT_EQ(window.list.RowCount(), 0);
  EXPECT_TRUE(ui.Verdicts().empty());
  ExpectRestored(ui);
}

// The command buttons are held for the whole test and let go at its end, before they are
// enabled again.
TEST_F(LinkTestTest, HoldsTheCommandButtonsFromStartToEnd) {
  Route({{"198.51.100.2"}}, 400);
  test::FakeLinkTestObserver ui(true);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  Run(ui);
  EXPECT_EQ(ui.Holds(), (std::vector<bool>{true, false}));
  ExpectRestored(ui);
}

TEST_F(LinkTestTest, StopDuringTheTraceAbortsIt) {
  Route({{"198.51.100.2"}, {"198.51.100.3"}, {"198.51.100.4"}}, 400);
  std::mutex mu;
  std::condition_variable cv;
  bool at_hop = false;
  // Hop 3's row is held on the trace's thread until the test has been asked to stop; a hop
  // reported after that is not listed.
  test::FakeLinkTestObserver ui(true);
  ui.answer = [](const std::string&, bool) { return VerdictAnswer::kYes; };
  LinkTestRunner runner(Context(ui));
  ui.on_rows = [&](const LinkTestRowChange& change) {
    if (change.kind != LinkTestRowChange::Kind::kAppended || change.value.hop != 3) return;
    {
      std::lock_guard lock(mu);
      at_hop = true;
      cv.notify_all();
    }
    EXPECT_TRUE(test::Until([&] { return runner.StopRequested(); }));
  };
  ASSERT_TRUE(runner.Start());
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return at_hop; });
  }
  runner.Stop();
  EXPECT_EQ(window.Status(), "Traceroute aborted");
  EXPECT_EQ(window.list.RowCount(), 2);  // hops 2 and 3; the abort came before hop 4
  EXPECT_TRUE(ui.Reports().empty());
  ExpectRestored(ui);
}

// A stop ends the test as stopped, whatever it had come to: never as a verdict without
// diagnostics, nor as a failed ping.
TEST_F(LinkTestTest, StoppedTestEndsAsStopped) {
  Route({{"198.51.100.2"}}, 400);
  for (bool at_verdict : {true, false}) {
    SCOPED_TRACE(at_verdict ? "at the verdict box" : "during the ping");
    std::stop_source stop;
    test::FakeLinkTestObserver ui(false);
    ui.answer = [&](const std::string&, bool) {
      stop.request_stop();
      return VerdictAnswer::kYes;
    };
    if (!at_verdict) stop.request_stop();
    const LinkTestOutcome outcome = Run(ui, stop.get_token());
    EXPECT_EQ(outcome.end, LinkTestEnd::kStopped);
    EXPECT_EQ(outcome.verdict.has_value(), at_verdict);
    EXPECT_EQ(outcome.ping.end, at_verdict ? PingEnd::kAnswered : PingEnd::kStopped);
    EXPECT_TRUE(outcome.hops.empty());
    EXPECT_FALSE(outcome.report);
    ExpectRestored(ui);
  }
}

TEST_F(LinkTestTest, StopWhileTheVerdictIsShownStartsNoTrace) {
  Route({{"198.51.100.2"}}, 400);
  test::FakeLinkTestObserver ui(false);
  LinkTestRunner runner(Context(ui));
  ui.answer = [&](const std::string&, bool) {
    runner.RequestStop();  // the window closed while the box was up; it answered Yes anyway
    return VerdictAnswer::kYes;
  };
  ASSERT_TRUE(runner.Start());
  ASSERT_TRUE(test::Until([&] { return ui.Ended() > 0; })) << "the test never ended";
  runner.Stop();
  EXPECT_EQ(ui.Verdicts().size(), 1u);
  EXPECT_FALSE(Saw("Performing traceroute ..."));
  ExpectRestored(ui);
}

}  // namespace
}  // namespace zl
