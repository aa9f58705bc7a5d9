// The route watch over the lab's IPv6: an IPv6 address watched hop by hop over the routers'
// IPv6 addresses, and a name with both families watched over the one "Prefer IPv6" says, by
// the window's watch (its runs, the family read as each starts) and by `zephlink --watch`.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "lab/command_runner.h"
#include "lab/lab_test_fixture.h"
#include "platform/net_services.h"
#include "platform/resolver.h"
#include "watch/route_watch.h"
#include "watch/ui/route_watch_run.h"

namespace zl::lab {
namespace {

// The latest snapshot a watch told, waited on by the test's thread.
class SnapshotWaiter : public RouteObserver {
 public:
  void OnSnapshot(const RouteSnapshot& snapshot) override {
    std::lock_guard lock(mu_);
    last_ = snapshot;
    changed_.notify_all();
  }
  bool WaitFor(const std::function<bool(const RouteSnapshot&)>& done) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return done(last_); });
  }
  RouteSnapshot Last() {
    std::lock_guard lock(mu_);
    return last_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  RouteSnapshot last_;
};

bool ReachedAfterRounds(const RouteSnapshot& s) {
  return s.reached && s.rounds >= 3 && s.hops.size() == 3;
}

std::string AddressAt(const RouteSnapshot& s, int hop) {
  const HopFigures& h = s.hops.at(static_cast<size_t>(hop - 1));
  return h.addresses.empty() ? "" : AddressText(h.addresses[h.current].address);
}

class RouteWatchIpv6LabTest : public LabTestFixture {
 protected:
  void SetUp() override {
    LabTestFixture::SetUp();
    if (IsSkipped()) return;
    std::string name = (std::filesystem::temp_directory_path() / "zl-watch6-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    folder = name + "/";
  }
  void TearDown() override {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  std::string folder;
};

TEST_F(RouteWatchIpv6LabTest, AnIpv6AddressIsWatchedOverTheRoutersIpv6Addresses) {
  ASSERT_TRUE(lab_->SetServerDelay(20));
  NetServices net = SystemNetServices();
  SnapshotWaiter observer;
  WatchOptions options;
  options.host = kServerV6;
  options.interval_ms = 200;
  options.timeout_ms = 1000;
  options.max_hops = 10;
  RouteWatch watch(options, {net.echo, net.resolver, nullptr, &observer, nullptr, {}});
  watch.Start();
  ASSERT_TRUE(observer.WaitFor([](const RouteSnapshot& s) {
    return ReachedAfterRounds(s) && !s.hops[0].addresses.empty() &&
           !s.hops[0].addresses[0].name.empty();
  })) << WatchStatusText(observer.Last().status);
  watch.Stop();
  const RouteSnapshot last = observer.Last();
  EXPECT_EQ(AddressText(last.destination), kServerV6);
  EXPECT_EQ(AddressAt(last, 1), kRouter1V6);
  EXPECT_EQ(AddressAt(last, 2), kRouter2V6);
  EXPECT_EQ(AddressAt(last, 3), kServerV6);
  EXPECT_EQ(last.hops[0].addresses[0].name, kRouter1Name);  // its ip6.arpa name
  EXPECT_EQ(last.hops[2].status, HopStatus::kServer);
  EXPECT_GE(last.hops[2].rtt.median_us, 20'000u);
  EXPECT_EQ(last.hops[2].since_start.lost, 0u);
  EXPECT_GE(lab_->ServerEchoCount(kServerV6), 3);
}

// The window's runs read the family as each watch starts: the same name over IPv4, then, with
// "Prefer IPv6", over IPv6.
TEST_F(RouteWatchIpv6LabTest, TheWindowsWatchOfANameWithBothFamiliesFollowsPreferIpv6) {
  std::atomic<AddressFamily> family{AddressFamily::kPreferV4};
  NetServices net = SystemNetServices();
  net.family = &family;
  WatchRunFactory runs = RouteWatchRuns(
      net, [] { return std::shared_ptr<SampleSink>(); }, [this] { return folder; });
  for (const auto& [prefer, expected] :
       {std::pair{AddressFamily::kPreferV4, kServer}, {AddressFamily::kPreferV6, kServerV6}}) {
    SCOPED_TRACE(expected);
    family = prefer;
    SnapshotWaiter observer;
    WatchRunRequest request;
    request.options.host = kServerName;
    request.options.interval_ms = 200;
    request.options.timeout_ms = 1000;
    request.options.max_hops = 10;
    request.options.reverse_lookups = false;
    request.observer = &observer;
    std::string refusal;
    std::unique_ptr<WatchRun> run = runs(request, &refusal);
    ASSERT_TRUE(run) << refusal;
    ASSERT_TRUE(observer.WaitFor(ReachedAfterRounds)) << WatchStatusText(observer.Last().status);
    run.reset();
    const RouteSnapshot last = observer.Last();
    EXPECT_EQ(AddressText(last.destination), expected);
    EXPECT_EQ(AddressAt(last, 3), expected);
    EXPECT_EQ(AddressAt(last, 1), prefer == AddressFamily::kPreferV6 ? kRouter1V6 : kRouter1);
  }
}

// `zephlink --watch` of the name takes "Prefer IPv6" from its ZEPHLINK.INI as ping does.
TEST_F(RouteWatchIpv6LabTest, TheTerminalsWatchOfANameWithBothFamiliesFollowsPreferIpv6) {
  // A copy of the program in a folder of the test's own keeps its settings, record and lock.
  const std::string program = folder + "zephlink";
  std::filesystem::copy_file(std::string(ZL_BINARY_DIR) + "/zephlink", program);
  chmod(folder.c_str(), 0700);
  for (const auto& [prefer, expected] : {std::pair{"0", kServer}, {"1", kServerV6}}) {
    SCOPED_TRACE(expected);
    std::ofstream(folder + "ZEPHLINK.INI", std::ios::trunc)
        << "[Network]\r\nPreferIPv6=" << prefer << "\r\n";
    std::string out;
    ASSERT_EQ(RunCommand({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "XDG_RUNTIME_DIR",
                          program, "--watch", kServerName, "--interval", "0.2", "--for", "2s"},
                         &out, 60000),
              0)
        << out;
    EXPECT_NE(out.find(std::string("  3 ") + expected + " "), std::string::npos) << out;
    const char* other = expected == kServer ? kServerV6 : kServer;
    EXPECT_EQ(out.find(std::string(" ") + other + " "), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace zl::lab
