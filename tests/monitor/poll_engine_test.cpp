#include "monitor/poll_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/command_ids.h"
#include "core/memory_result_list.h"
#include "core/row_cells.h"
#include "probe/result_row.h"
#include "support/fakes.h"
#include "support/wait.h"

namespace zl {
namespace {

using namespace std::chrono_literals;
using test::Ip;

class PollEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.Set(kMaxTimeout, 50);
    engine = std::make_unique<PollEngine>(window, settings, poll, NetServices{&resolver, &echo});
    ASSERT_TRUE(engine->Start());
  }
  void TearDown() override { engine->Shutdown(); }

  void AddRow(const std::string& address) {
    // A trace's first hop, as "host", answered in 5 ms.
    ListedRow row = test::HostRow("host", address, 0);
    row.kind = RowKind::kHop;
    row.hop = 1;
    row.last_rtt_ms = 5;
    window.list.AppendRow(row);
  }
  // Answers with script, but holds every echo after the first `limit` until the test stops
  // polling, so the rows show exactly what `limit` probes gave.
  void Script(int limit, test::FakeEchoService::Script script) {
    echo.SetScript([this, limit, script](const EchoOptions& o) {
      std::unique_lock lock(gate_mu_);
      if (++calls_ > limit) gate_cv_.wait(lock, [&] { return released_; });
      return script(o);
    });
  }
  // Waits until the cell reads text (bounded).
  bool WaitForCell(int row, int column, const std::string& text) {
    if (test::Until([&] { return window.list.CellText(row, column) == text; })) return true;
    ADD_FAILURE() << "cell reads '" << window.list.CellText(row, column) << "'";
    return false;
  }
  void StartAll() {
    poll.SetRange(0, -1);
    engine->TogglePolling();
  }
  // Runs `release` once the stop has turned polling off, so that a probe held until then comes
  // back to a stop that has begun.
  std::thread ReleaseOnceOff(std::function<void()> release) {
    return std::thread([this, release] {
      // Released either way, so that a failing test still ends.
      EXPECT_TRUE(test::Until([this] { return !poll.On(); }))
          << "the stop never turned polling off";
      release();
    });
  }
  // Stops polling; the held echo comes back only once the stop has begun.
  void Stop() {
    std::thread releaser = ReleaseOnceOff([this] {
      std::lock_guard lock(gate_mu_);
      released_ = true;
      gate_cv_.notify_all();
    });
    poll.SetRange(0, -1);
    engine->TogglePolling();
    releaser.join();
    std::lock_guard lock(gate_mu_);
    released_ = false;
    calls_ = 0;
  }

  // Shuts the engine down while polling; the held echo comes back once polling is off.
  void ShutdownWhilePolling() {
    std::thread releaser = ReleaseOnceOff([this] {
      std::lock_guard lock(gate_mu_);
      released_ = true;
      gate_cv_.notify_all();
    });
    engine->Shutdown();
    releaser.join();
  }

  test::FakeWindow window;
  test::FakeResolver resolver;
  test::FakeEchoService echo;
  ProbeSettings settings;
  PollState poll;
  std::unique_ptr<PollEngine> engine;

 private:
  std::mutex gate_mu_;
  std::condition_variable gate_cv_;
  int calls_ = 0;
  bool released_ = false;
};

TEST_F(PollEngineTest, EmptyListNeverTurnsOn) {
  engine->TogglePolling();
  EXPECT_FALSE(poll.On());
  EXPECT_TRUE(window.StatusHistory().empty());
}

TEST_F(PollEngineTest, AValueNoEchoCanCarryIsNamedAndPollingStaysOff) {
  AddRow("192.0.2.1");
  settings.Set(kTtl, 999);  // written into the settings file by hand
  StartAll();
  EXPECT_FALSE(poll.On());
  EXPECT_EQ(window.Status(),
            "Ping TTL 999 cannot be used: it must be from 1 to 255 (Options, Settings...)");
  EXPECT_TRUE(echo.Sent().empty());
  EXPECT_EQ(window.list.CellText(0, kColPackets), "");
}

TEST_F(PollEngineTest, KeepsFiguresInTheRowAndSkipsSilentHops) {
  int n = 0;
  Script(10, [&](const EchoOptions& o) -> EchoReply {
    if (o.destination == Ip("192.0.2.1")) {
      ++n;
      if (n % 10 == 0) return {IpAddress{}, 11010, 0};  // every tenth lost
      return {o.destination, 0, 100};
    }
    return {IpAddress{}, 11010, 0};
  });
  AddRow("192.0.2.1");
  AddRow("0.0.0.0");
  StartAll();
  EXPECT_EQ(window.ButtonImage(CommandId::kPoll), kImgStopPoll);
  ASSERT_TRUE(WaitForCell(0, 6, "9 / 10"));
  Stop();
  EXPECT_EQ(window.ButtonImage(CommandId::kPoll), kImgPoll);
  EXPECT_EQ(window.Status(), "Continuous ping halted");
  auto rows = window.list.Rows();
  EXPECT_EQ(RowCells(rows[0])[kColPackets], "9 / 10");
  EXPECT_EQ(RowCells(rows[0])[kColLoss], "9%");
  EXPECT_EQ(RowCells(rows[0])[kColPingAvg], "100ms");
  EXPECT_EQ(RowCells(rows[0])[kColBestWorst], "100ms / 100ms");
  EXPECT_EQ(rows[0].polls.rtt_sum_ms, 900u);
  EXPECT_EQ(rows[0].rating, 1);  // 100 loss part + 100 average = 200: "good"
  // The no-answer hop row is passed over: nothing probed, nothing written.
  EXPECT_EQ(RowCells(rows[1])[kColPackets], "");
  EXPECT_EQ(rows[1].rating, 0);
  for (const auto& sent : echo.Sent()) EXPECT_FALSE(sent.destination.is_unspecified());
  bool saw_status = false;
  for (const auto& s : window.StatusHistory()) saw_status |= s == "Pinging 192.0.2.1 ...";
  EXPECT_TRUE(saw_status);
}

// Rows of the engine's own (a Link Test's) are polled over their own count, with the window's
// list empty and left alone; handed back, the window's list is polled again.
TEST_F(PollEngineTest, PollsTheRowsItIsHandedInsteadOfTheWindowsList) {
  Script(4, [](const EchoOptions& o) { return EchoReply{o.destination, 0, 20}; });
  MemoryResultList own;
  for (const char* address : {"198.51.100.7", "198.51.100.8"}) {
    ListedRow row = test::HostRow("host", address, 0);
    row.kind = RowKind::kPing;
    own.AppendRow(row);
  }
  engine->PollRowsOf(&own);
  StartAll();
  ASSERT_TRUE(poll.On()) << "the handed rows count, not the window's empty list";
  const auto packets = [&](int row) { return RowCells(own.Row(row))[kColPackets]; };
  EXPECT_TRUE(test::Until([&] { return packets(0) == "2 / 2" && packets(1) == "2 / 2"; }))
      << packets(0) << " and " << packets(1);
  Stop();
  EXPECT_EQ(window.list.RowCount(), 0);
  for (const EchoOptions& o : echo.Sent())
    EXPECT_TRUE(o.destination == Ip("198.51.100.7") || o.destination == Ip("198.51.100.8"))
        << AddressText(o.destination);

  engine->PollRowsOf(nullptr);
  AddRow("192.0.2.1");
  const size_t sent_before = echo.Sent().size();
  StartAll();
  ASSERT_TRUE(test::Until([&] { return echo.Sent().size() > sent_before; }));
  Stop();
  EXPECT_EQ(echo.Sent().back().destination, Ip("192.0.2.1"));
  EXPECT_EQ(packets(0), "2 / 2");
  EXPECT_EQ(packets(1), "2 / 2");
}

TEST_F(PollEngineTest, HandsEachProbeToTheHistoryWithTheCellsItWrote) {
  RttHistory history;
  engine->SetHistory(&history);
  int n = 0;
  Script(10, [&](const EchoOptions& o) -> EchoReply {
    if (o.destination != Ip("192.0.2.1")) return {IpAddress{}, 11010, 0};
    ++n;
    if (n % 4 == 0) return {IpAddress{}, 11010, 0};  // every fourth lost
    return {o.destination, 0, static_cast<uint32_t>(10 * n)};
  });
  AddRow("192.0.2.1");
  AddRow("0.0.0.0");
  StartAll();
  ASSERT_TRUE(WaitForCell(0, 6, "8 / 10"));
  Stop();
  auto h = history.Row(0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->address(), "192.0.2.1");
  // Exactly the probes whose results reached the cells: the one held at the stop left none.
  ASSERT_EQ(h->samples().size(), 10u);
  for (size_t i = 0; i < h->samples().size(); ++i) {
    const RttSample& s = h->samples()[i];
    const bool lost = (i + 1) % 4 == 0;
    EXPECT_EQ(s.lost, lost) << i;
    EXPECT_EQ(s.rtt_ms, lost ? 0u : 10u * static_cast<uint32_t>(i + 1)) << i;
    if (i > 0) {
      EXPECT_GE(s.steady_ms, h->samples()[i - 1].steady_ms);
    }
  }
  EXPECT_EQ(PacketsText(h->figures()), window.list.CellText(0, kColPackets));
  EXPECT_EQ(BestWorstText(h->figures()), window.list.CellText(0, kColBestWorst));
  // The passed-over hop was never probed, so it has no history.
  EXPECT_EQ(history.Row(1), nullptr);
}

// Keeps what it is handed, in order, as one line each.
class FakeSampleSink final : public SampleSink {
 public:
  void AddSample(RecordSample s) override {
    std::lock_guard lock(mu_);
    events_.push_back("sample " + s.host + "|" + s.address + "|" + std::to_string(s.hop) + "|" +
                      (s.rtt_us ? std::to_string(*s.rtt_us) + "us" : "lost") + "|" +
                      std::to_string(s.status));
    times_.push_back(s.time_ms);
    origins_.push_back(s.entry + "|" + s.target);
  }
  // The entry and target of each sample, in order.
  std::vector<std::string> Origins() {
    std::lock_guard lock(mu_);
    return origins_;
  }
  void PollingStarted(int64_t t) override { Mark("started", t); }
  void PollingStopped(int64_t t) override { Mark("stopped", t); }
  void AddLinkTest(LinkTestEntry) override { Mark("link test", 0); }
  std::vector<std::string> Events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::vector<int64_t> Times() {
    std::lock_guard lock(mu_);
    return times_;
  }

 private:
  void Mark(const std::string& what, int64_t t) {
    std::lock_guard lock(mu_);
    events_.push_back(what);
    times_.push_back(t);
  }
  std::mutex mu_;
  std::vector<std::string> events_;
  std::vector<int64_t> times_;
  std::vector<std::string> origins_;
};

// The record keeps with each probe what the list was probed for, as the window last said: the
// drop-down's entry and the host taken out of it; none before it says.
TEST_F(PollEngineTest, HandsTheEntryAndHostTheListWasProbedForWithEachProbe) {
  FakeSampleSink sink;
  engine->SetSampleSink(&sink);
  Script(2, [](const EchoOptions& o) { return EchoReply{o.destination, 0, 5, 5000}; });
  AddRow("192.0.2.1");
  StartAll();
  ASSERT_TRUE(WaitForCell(0, 6, "2 / 2"));
  Stop();
  engine->SetListOrigin("Iron Coast (ironcoast.morvane.example)", "ironcoast.morvane.example");
  StartAll();
  ASSERT_TRUE(WaitForCell(0, 6, "4 / 4"));
  Stop();
  const std::vector<std::string> expected = {
      "|", "|", "Iron Coast (ironcoast.morvane.example)|ironcoast.morvane.example",
      "Iron Coast (ironcoast.morvane.example)|ironcoast.morvane.example"};
  EXPECT_EQ(sink.Origins(), expected);
}

TEST_F(PollEngineTest, HandsEachProbeToTheRecordBetweenTheMarksOfPolling) {
  FakeSampleSink sink;
  engine->SetSampleSink(&sink);
  int n = 0;
  Script(4, [&](const EchoOptions& o) -> EchoReply {
    if (o.destination != Ip("192.0.2.1")) return {IpAddress{}, 11010, 0};
    ++n;
    if (n == 3) return {IpAddress{}, 11010, 0};
    // The record takes the echo's own microseconds, never the rounded milliseconds scaled.
    const auto ms = static_cast<uint32_t>(7 * n);
    return {o.destination, 0, ms, ms * 1000 - 321};
  });
  AddRow("192.0.2.1");
  ListedRow fifth = window.list.Row(0);
  fifth.hop = 5;
  window.list.SetRow(0, fifth);
  AddRow("0.0.0.0");
  const int64_t before = UtcNowMs();
  StartAll();
  ASSERT_TRUE(WaitForCell(0, 6, "3 / 4"));
  Stop();
  const int64_t after = UtcNowMs();
  // The row's host and address, without the blank their cells carry.
  const std::vector<std::string> expected = {
      "started",
      "sample host|192.0.2.1|5|6679us|0",
      "sample host|192.0.2.1|5|13679us|0",
      "sample host|192.0.2.1|5|lost|11010",
      "sample host|192.0.2.1|5|27679us|0",
      "stopped",
  };
  EXPECT_EQ(sink.Events(), expected);
  const auto times = sink.Times();
  ASSERT_EQ(times.size(), expected.size());
  for (size_t i = 0; i < times.size(); ++i) {
    EXPECT_GE(times[i], before) << i;
    EXPECT_LE(times[i], after) << i;
    if (i > 0) {
      EXPECT_GE(times[i], times[i - 1]) << i;
    }
  }
  // Polling again opens a new span; the shutdown closes it.
  StartAll();
  ASSERT_TRUE(WaitForCell(0, 6, "7 / 8"));
  ShutdownWhilePolling();
  // The probe held at the first stop may or may not have been sent, so the round trips of this
  // span are not known; four answered probes are.
  const auto twice = sink.Events();
  ASSERT_EQ(twice.size(), 2 * expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), twice.begin()));
  EXPECT_EQ(twice[6], "started");
  for (size_t i = 7; i < 11; ++i) {
    EXPECT_EQ(twice[i].rfind("sample host|192.0.2.1|5|", 0), 0u) << twice[i];
    EXPECT_TRUE(twice[i].ends_with("679us|0")) << twice[i];
  }
  EXPECT_EQ(twice.back(), "stopped");
}

TEST_F(PollEngineTest, TotalLossWritesCountsOnlyAndRatesNoAnswer) {
  Script(3, [](const EchoOptions&) { return EchoReply{IpAddress{}, 11010, 0}; });
  AddRow("198.51.100.3");
  StartAll();
  ASSERT_TRUE(WaitForCell(0, 6, "0 / 3"));
  Stop();
  auto row = window.list.Rows()[0];
  EXPECT_EQ(RowCells(row)[kColLoss], "100%");
  EXPECT_EQ(RowCells(row)[kColPingAvg], "");
  EXPECT_EQ(RowCells(row)[kColBestWorst], "");
  EXPECT_EQ(RowCells(row)[kColPingTime], "5ms");  // a failed probe leaves "Ping Time" as it was
  EXPECT_EQ(row.rating, 7);
}

TEST_F(PollEngineTest, SingleRowRangeAndSettingsReadPerProbe) {
  Script(3, [](const EchoOptions& o) { return EchoReply{o.destination, 0, 20}; });
  AddRow("192.0.2.1");
  AddRow("192.0.2.2");
  AddRow("192.0.2.3");
  settings.Set(kPingBuff, 0x38);
  poll.SetRange(2, 2);
  engine->TogglePolling();
  ASSERT_TRUE(WaitForCell(2, 6, "3 / 3"));
  Stop();
  for (const auto& sent : echo.Sent()) {
    EXPECT_EQ(sent.destination, Ip("192.0.2.3"));
    EXPECT_EQ(sent.data_size, 0x38u);
  }
  EXPECT_EQ(window.list.CellText(0, kColPackets), "");
  // Polling all rows later continues the third row's figures from its cells.
  StartAll();
  ASSERT_TRUE(WaitForCell(0, 6, "1 / 1"));
  ASSERT_TRUE(WaitForCell(2, 6, "4 / 4"));
  Stop();
}

TEST_F(PollEngineTest, StopDuringOutstandingProbeLeavesNoTrace) {
  std::mutex mu;
  std::condition_variable cv;
  bool release = false, entered = false;
  echo.SetScript([&](const EchoOptions& o) {
    std::unique_lock lock(mu);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return EchoReply{o.destination, 0, 30};
  });
  AddRow("203.0.113.5");
  StartAll();
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return entered; }));
  }
  std::thread releaser = ReleaseOnceOff([&] {
    std::lock_guard lock(mu);
    release = true;
    cv.notify_all();
  });
  Stop();  // returns only once the thread has let go of the list
  releaser.join();
  EXPECT_EQ(window.Status(), "Continuous ping halted");
  auto row = window.list.Rows()[0];
  EXPECT_EQ(RowCells(row)[kColPackets], "");
  EXPECT_EQ(RowCells(row)[kColPingTime], "5ms");
  EXPECT_EQ(row.rating, 0);
}

// The polling thread's scheduler figures, found by its name.
struct ThreadActivity {
  char state = '?';
  long switches = -1;  // voluntary and involuntary context switches so far
};
ThreadActivity PollThreadActivity() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "zl-poll") continue;
    ThreadActivity a;
    std::ifstream status(task.path() / "status");
    long total = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("State:", 0) == 0) a.state = line[7];
      if (line.find("ctxt_switches:") != std::string::npos)
        total += std::stol(line.substr(line.find(':') + 1));
    }
    a.switches = total;
    return a;
  }
  return {};
}

TEST_F(PollEngineTest, StopEndsTheLongestPauseAtOnce) {
  settings.Set(kPingPause, 65535);
  echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 10}; });
  AddRow("192.0.2.1");
  StartAll();
  ASSERT_TRUE(WaitForCell(0, 6, "1 / 1"));  // probed once; now in its 65.5 s pause
  auto begin = std::chrono::steady_clock::now();
  StartAll();  // stops
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
  EXPECT_FALSE(poll.On());
  EXPECT_EQ(window.list.CellText(0, kColPackets), "1 / 1");
}

TEST_F(PollEngineTest, APassThatProbesNothingWaitsBeforeTheNext) {
  settings.Set(kPingPause, 0);
  settings.Set(kMaxTimeout, 60000);  // what one silent probe could take
  AddRow("0.0.0.0");
  AddRow("0.0.0.0");
  StartAll();
  // One pass: the two rows read, then the wrap.
  ASSERT_TRUE(test::Until([&] { return window.window_calls.load() >= 2; }));
  // The sleeps are the premise: time for a pass that wrongly follows at once to show.
  std::this_thread::sleep_for(100ms);
  const int calls = window.window_calls.load();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(window.window_calls.load(), calls) << "the next pass began without a wait";
  auto begin = std::chrono::steady_clock::now();
  StartAll();  // stops, also during that wait
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
  EXPECT_TRUE(echo.Sent().empty());
  EXPECT_EQ(window.list.CellText(0, kColPackets), "");
}

TEST_F(PollEngineTest, AnIdleThreadDoesNotWakeUp) {
  settings.Set(kPingPause, 65535);  // one probe, then the pause, until the stop ends it
  echo.SetScript([](const EchoOptions& o) { return EchoReply{o.destination, 0, 10}; });
  AddRow("192.0.2.1");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "never polled" : "after a stop");
    if (round == 1) {
      StartAll();
      ASSERT_TRUE(WaitForCell(0, 6, "1 / 1"));
      StartAll();
    }
    ThreadActivity before;
    ASSERT_TRUE(test::Until([&] { return (before = PollThreadActivity()).state == 'S'; }))
        << "no sleeping polling thread found";
    // The premise: a while in which an idle thread has no cause to wake.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(PollThreadActivity().switches, before.switches);
  }
}

}  // namespace
}  // namespace zl
