// The route watch over the lab's real network: every hop of client - r1 - r2 - server probed
// together while the route changes under it (r2 answers from another address), r2 drops echoes
// and the server slows down; then what it recorded, read back. And `zephlink --watch` with its
// output to a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "lab/command_runner.h"
#include "lab/lab_test_fixture.h"
#include "platform/net_services.h"
#include "platform/resolver.h"
#include "record/record_reader.h"
#include "record/recorder.h"
#include "watch/route_watch.h"
#include "watch/where_it_begins.h"

namespace zl::lab {
namespace {

constexpr char kR2Moved[] = "198.51.100.3";  // r2's second address, for the route change

// Runs a command in a node of the lab (c, r1, r2, s).
bool InNode(LabNetwork& lab, const std::string& node, std::vector<std::string> argv) {
  std::vector<std::string> full = {"/bin/bash", LabNetwork::ScriptPath(), "exec", lab.Name(), node};
  full.insert(full.end(), argv.begin(), argv.end());
  return RunCommand(full) == 0;
}

// r2 answers the client from kR2Moved while it lives: its route back names that source.
class MovedRouter {
 public:
  explicit MovedRouter(LabNetwork& lab) : lab_(lab) {
    ok_ = InNode(lab_, "r2", {"ip", "addr", "add", std::string(kR2Moved) + "/26", "dev", "west"}) &&
          InNode(lab_, "r2",
                 {"ip", "route", "replace", "192.0.2.0/24", "via", "198.51.100.1", "dev", "west",
                  "src", kR2Moved});
  }
  ~MovedRouter() {
    InNode(lab_, "r2",
           {"ip", "route", "replace", "192.0.2.0/24", "via", "198.51.100.1", "dev", "west"});
    InNode(lab_, "r2", {"ip", "addr", "del", std::string(kR2Moved) + "/26", "dev", "west"});
  }
  bool ok() const { return ok_; }

 private:
  LabNetwork& lab_;
  bool ok_ = false;
};

// What the watch told, kept for the test's thread; waits are on conditions, each bounded so a
// fault fails the test rather than hanging it.
class WaitingObserver : public RouteObserver {
 public:
  void OnSnapshot(const RouteSnapshot& snapshot) override {
    std::lock_guard lock(mu_);
    last_ = snapshot;
    changed_.notify_all();
  }
  void OnRouteChange(const WatchRouteChange& change) override {
    std::lock_guard lock(mu_);
    changes_.push_back(change);
    changed_.notify_all();
  }
  // Waits until `done` holds of the latest snapshot and the changes so far.
  bool WaitFor(const std::function<bool(const RouteSnapshot&, size_t changes)>& done,
               std::chrono::seconds limit = std::chrono::seconds(90)) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, limit, [&] { return done(last_, changes_.size()); });
  }
  RouteSnapshot Last() {
    std::lock_guard lock(mu_);
    return last_;
  }
  std::vector<WatchRouteChange> Changes() {
    std::lock_guard lock(mu_);
    return changes_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  RouteSnapshot last_;
  std::vector<WatchRouteChange> changes_;
};

class RouteWatchLabTest : public LabTestFixture {
 protected:
  void SetUp() override {
    LabTestFixture::SetUp();
    if (IsSkipped()) return;
    std::string name = (std::filesystem::temp_directory_path() / "zl-watchlab-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder = name + "/";
  }
  void TearDown() override {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  std::string folder;
};

TEST_F(RouteWatchLabTest, WatchSeesTheRouteChangeTheLossAndTheDelayAndRecordsThem) {
  const int64_t begin_ms = UtcNowMs();
  NetServices net = SystemNetServices();
  WaitingObserver observer;
  RecorderOptions record_options;
  record_options.path = folder + "record.sqlite";
  auto recorder = std::make_unique<Recorder>(record_options);
  WatchOptions options;
  options.host = kServer;
  options.interval_ms = 200;
  options.timeout_ms = 1000;
  options.max_hops = 10;
  RouteWatch watch(options, {net.echo, net.resolver, recorder.get(), &observer, nullptr, {}});
  watch.Start();

  // The route as it is: three hops, the server at the third, the routers by their names.
  ASSERT_TRUE(observer.WaitFor([](const RouteSnapshot& s, size_t) {
    return s.rounds >= 5 && s.reached && s.hops.size() == 3 && !s.hops[0].addresses.empty() &&
           !s.hops[0].addresses[0].name.empty();
  })) << WatchStatusText(observer.Last().status);
  RouteSnapshot first = observer.Last();
  EXPECT_EQ(first.status, WatchStatus::kRunning);
  EXPECT_EQ(AddressText(first.hops[0].addresses[0].address), kRouter1);
  EXPECT_EQ(first.hops[0].addresses[0].name, kRouter1Name);
  EXPECT_EQ(AddressText(first.hops[1].addresses[0].address), kRouter2);
  EXPECT_EQ(AddressText(first.hops[2].addresses[0].address), kServer);
  EXPECT_EQ(first.hops[2].status, HopStatus::kServer);

  // r2 answers from another address: one change, hop 2, old and new.
  {
    MovedRouter moved(*lab_);
    ASSERT_TRUE(moved.ok());
    ASSERT_TRUE(
        observer.WaitFor([](const RouteSnapshot&, size_t changes) { return changes >= 1; }));
  }
  const std::vector<WatchRouteChange> changes = observer.Changes();
  ASSERT_GE(changes.size(), 1u);
  EXPECT_EQ(changes[0].hop, 2);
  EXPECT_EQ(AddressText(changes[0].old_address), kRouter2);
  EXPECT_EQ(AddressText(changes[0].new_address), kR2Moved);
  // And back: the change the other way.
  ASSERT_TRUE(observer.WaitFor([](const RouteSnapshot&, size_t n) { return n >= 2; }));

  // r2 drops a third of the echoes entering it and the server answers 60 ms late: over the
  // last minute, loss begins at r2 and delay at the server.
  ASSERT_TRUE(lab_->SetLoss(2, 35));
  ASSERT_TRUE(lab_->SetServerDelay(60));
  EXPECT_TRUE(
      observer.WaitFor([](const RouteSnapshot& s,
                          size_t) { return s.loss_begins_hop == 2 && s.delay_begins_hop == 3; },
                       std::chrono::seconds(120)))
      << "loss begins at " << observer.Last().loss_begins_hop << ", delay at "
      << observer.Last().delay_begins_hop;
  const RouteSnapshot lossy = observer.Last();
  EXPECT_EQ(lossy.hops[0].last_minute.lost, 0u);
  EXPECT_GT(lossy.hops[1].last_minute.lost, 0u);
  EXPECT_GE(lossy.hops[2].rtt_last_minute.median_us, 60000u);

  watch.Stop();
  recorder.reset();  // everything written

  // Read back: the watch's series for every hop (r2 under both its addresses), probes lost at
  // r2 and the server, and both route changes.
  RecordReader reader;
  ASSERT_EQ(reader.Open(record_options.path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  auto range = reader.Range(kServer, begin_ms, UtcNowMs() + 1, RangeDetail::kFinest, std::nullopt,
                            SeriesKind::kWatch);
  ASSERT_TRUE(range);
  std::map<int, std::set<std::string>> addresses;
  std::map<int, int> samples, lost;
  for (const RangeSample& s : range->samples) {
    const SeriesKey& key = range->series[static_cast<size_t>(s.series)].key;
    EXPECT_EQ(key.kind, SeriesKind::kWatch);
    addresses[key.hop].insert(key.address);
    ++samples[key.hop];
    if (!s.rtt_us) ++lost[key.hop];
  }
  EXPECT_EQ(addresses[1], (std::set<std::string>{kRouter1}));
  EXPECT_TRUE(addresses[2].count(kRouter2) == 1 && addresses[2].count(kR2Moved) == 1);
  EXPECT_TRUE(addresses[3].count(kServer) == 1);
  EXPECT_GE(samples[1], 20);
  EXPECT_EQ(lost[1], 0);
  EXPECT_GT(lost[2], 0);
  EXPECT_GT(lost[3], 0);
  // The route up to the server and no further (the first round looked to MaxHops, and the
  // server answered every hop limit from its own up): read back, loss begins at r2.
  EXPECT_EQ(samples.rbegin()->first, 3);
  std::vector<HopSpanFigures> figures;
  for (const auto& [hop, sent] : samples) {
    figures.push_back({hop, static_cast<uint32_t>(sent), static_cast<uint32_t>(lost[hop]), 1000});
  }
  EXPECT_EQ(WhereLossBegins(figures), 2);
  auto recorded = reader.RouteChanges(kServer, begin_ms, UtcNowMs() + 1);
  ASSERT_TRUE(recorded);
  ASSERT_GE(recorded->size(), 2u);
  EXPECT_EQ((*recorded)[0].hop, 2);
  EXPECT_EQ((*recorded)[0].old_address, kRouter2);
  EXPECT_EQ((*recorded)[0].new_address, kR2Moved);
  EXPECT_EQ((*recorded)[1].old_address, kR2Moved);
  EXPECT_EQ((*recorded)[1].new_address, kRouter2);
  auto spans = reader.Spans(begin_ms, UtcNowMs() + 1);
  ASSERT_TRUE(spans);
  ASSERT_EQ(spans->size(), 1u);
  EXPECT_EQ((*spans)[0].source.kind, SeriesKind::kWatch);
  EXPECT_EQ((*spans)[0].source.local_address, kClient);
}

// A router losing 30 % of the echoes and a slow server: the server answers about 70 % of the
// probes, runs of several lost in a row among them, and is a lossy server, never one that has
// stopped answering.
TEST_F(RouteWatchLabTest, ALossyServerIsNeverSaidToHaveStoppedAnswering) {
  ASSERT_TRUE(lab_->SetLoss(1, 30));
  ASSERT_TRUE(lab_->SetServerDelay(60));
  class StatusObserver : public RouteObserver {
   public:
    void OnStatus(WatchStatus status) override {
      if (status == WatchStatus::kServerSilent) silent = true;
    }
    void OnSnapshot(const RouteSnapshot& snapshot) override {
      std::lock_guard lock(mu);
      last = snapshot;
      changed.notify_all();
    }
    std::atomic<bool> silent{false};
    std::mutex mu;
    std::condition_variable changed;
    RouteSnapshot last;
  } observer;
  NetServices net = SystemNetServices();
  WatchOptions options;
  options.host = kServer;
  options.interval_ms = 200;
  options.timeout_ms = 600;
  options.max_hops = 10;
  options.reverse_lookups = false;
  RouteWatch watch(options, {net.echo, net.resolver, nullptr, &observer, nullptr, {}});
  watch.Start();
  {
    std::unique_lock lock(observer.mu);
    ASSERT_TRUE(observer.changed.wait_for(lock, std::chrono::seconds(120), [&] {
      return observer.last.reached && observer.last.rounds >= 150;
    })) << WatchStatusText(observer.last.status);
  }
  watch.Stop();
  const HopFigures& server = observer.last.hops.back();
  ASSERT_EQ(server.status, HopStatus::kServer);
  EXPECT_GT(server.since_start.loss_percent(), 15);
  EXPECT_LT(server.since_start.loss_percent(), 50);
  EXPECT_FALSE(observer.silent.load());
}

// The terminal's watch with its output in a file: a line per round, the table, exit 0; a second
// one at the same time is refused with 6 and the first one's pid.
TEST_F(RouteWatchLabTest, TerminalWatchWritesALinePerRoundAndASecondIsRefused) {
  // A copy of the program in a folder of the test's own keeps its record and lock there.
  const std::string program = folder + "zephlink";
  std::filesystem::copy_file(std::string(ZL_BINARY_DIR) + "/zephlink", program);
  chmod(folder.c_str(), 0700);
  const std::string out_path = folder + "watch.txt";
  // The program with its standard output (and, when named, its standard error) into files.
  auto run = [&](const std::vector<std::string>& args, const std::string& out,
                 const std::string& err = "") {
    std::string line =
        "exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR '" + program + "'";
    for (const std::string& a : args) line += " '" + a + "'";
    line += " >'" + out + "'";
    if (!err.empty()) line += " 2>'" + err + "'";
    return RunCommand({"/bin/sh", "-c", line}, nullptr, 60000);
  };

  std::thread first([&] {
    EXPECT_EQ(run({"--watch", kServer, "--interval", "0.2", "--for", "60s"}, out_path), 0);
  });
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // Polled, bounded: the first holds the lock (its pid in the lock file) and has watched two
  // rounds.
  pid_t pid = 0;
  for (int i = 0; i < 3000 && (pid == 0 || read(out_path).find(" round 2:") == std::string::npos);
       ++i) {
    pid = static_cast<pid_t>(std::atoi(read(folder + "watch.lock").c_str()));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(pid, 0);
  const std::string second_err = folder + "second.err";
  EXPECT_EQ(run({"--watch", kServer, "--for", "1s"}, folder + "second.txt", second_err), 6);
  EXPECT_NE(read(second_err)
                .find("another watch of this user runs (process " + std::to_string(pid) +
                      "); it was asked to show itself"),
            std::string::npos)
      << read(second_err);
  // SIGTERM ends the first as Ctrl-C does: the table as its summary, status 0.
  kill(pid, SIGTERM);
  first.join();
  std::ifstream in(out_path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string out = text.str();
  EXPECT_NE(out.find(" round 1:  1 192.0.2.1 "), std::string::npos) << out;
  EXPECT_NE(out.find("  2 198.51.100.2 "), std::string::npos) << out;
  EXPECT_NE(out.find("  3 203.0.113.10 "), std::string::npos) << out;
  EXPECT_NE(out.find("Hop  Address"), std::string::npos) << out;
  EXPECT_NE(out.find("server.lab.example"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(folder + "record.sqlite"));
}

// The 30-hop chain (tests/lab/chain.sh): every hop found and recorded, the server at the 30th.
TEST_F(RouteWatchLabTest, WatchOfThirtyHopsFindsAndRecordsEveryHop) {
  const std::string chain = "zc" + std::to_string(getpid() % 100000);
  const std::string script =
      std::filesystem::path(LabNetwork::ScriptPath()).parent_path() / "chain.sh";
  ASSERT_EQ(RunCommand({"/bin/bash", script, "up", chain, "30"}, nullptr, 120000), 0);
  struct Down {
    std::string script, chain;
    ~Down() { RunCommand({"/bin/bash", script, "down", chain}); }
  } down{script, chain};
  const std::string program = folder + "zephlink";
  std::filesystem::copy_file(std::string(ZL_BINARY_DIR) + "/zephlink", program);
  chmod(folder.c_str(), 0700);
  std::ofstream(folder + "ZEPHLINK.INI") << "[Options]\r\nMaxHops=30\r\nMiscFlags=1\r\n";
  const int64_t begin_ms = UtcNowMs();
  std::string out;
  ASSERT_EQ(RunCommand({"/bin/bash", script, "exec", chain, "env", "-u", "XDG_RUNTIME_DIR", program,
                        "--watch", kServer, "--interval", "0.5", "--for", "3s"},
                       &out, 60000),
            0)
      << out;
  EXPECT_NE(out.find("  29 198.51.100.114 "), std::string::npos) << out;
  EXPECT_NE(out.find("  30 203.0.113.10 "), std::string::npos) << out;
  EXPECT_EQ(out.find("  31 "), std::string::npos) << out;
  EXPECT_NE(out.find("\n 30  203.0.113.10 "), std::string::npos) << out;

  RecordReader reader;
  ASSERT_EQ(reader.Open(folder + "record.sqlite", RecordReadMode::kUntouched),
            RecordOpenResult::kOk);
  auto range = reader.Range(kServer, begin_ms, UtcNowMs() + 1, RangeDetail::kFinest, std::nullopt,
                            SeriesKind::kWatch);
  ASSERT_TRUE(range);
  std::map<int, int> answered;
  for (const RangeSample& s : range->samples) {
    if (s.rtt_us) ++answered[range->series[static_cast<size_t>(s.series)].key.hop];
  }
  for (int hop = 1; hop <= 30; ++hop) EXPECT_GE(answered[hop], 5) << "hop " << hop;
}

}  // namespace
}  // namespace zl::lab
