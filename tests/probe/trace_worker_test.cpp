#include "probe/trace_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "platform/status_code.h"
#include "support/fakes.h"
#include "support/wait.h"

namespace zl {
namespace {

using namespace std::chrono_literals;
using test::Ip;

// Collects a trace's reports; the test thread plays the window.
class RecordingSink : public TraceSink {
 public:
  void OnHop(const std::shared_ptr<TraceRequest>& request, const HopReport& hop) override {
    std::lock_guard lock(mu_);
    hops.push_back(hop);
    if (on_hop) on_hop(*request, hop);
  }
  void PostEnd(const std::shared_ptr<TraceRequest>&, uint32_t code) override {
    std::lock_guard lock(mu_);
    end_code = code;
    ended = true;
  }
  bool OnTraceStart(const std::shared_ptr<TraceRequest>& request) override {
    std::lock_guard lock(mu_);
    // Told before the worker runs: nothing of the trace has happened yet.
    EXPECT_EQ(hops.size(), 0u);
    EXPECT_FALSE(ended);
    ++offers;
    offered = request;
    if (admit) started.push_back(request);
    return admit;
  }
  // The worker's last call: the sink may go once it has come.
  void OnTraceDone(const TraceRequest&) override {
    std::lock_guard lock(mu_);
    done = true;
    cv_.notify_all();
  }
  void WaitServingWorkers(const std::function<bool()>& done) override {
    // A window's wait runs whatever handlers are queued before it looks at done() again.
    if (during_wait) std::exchange(during_wait, nullptr)();
    while (!done()) std::this_thread::sleep_for(1ms);
  }
  bool WaitEnd() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return done; }) && ended;
  }
  std::vector<HopReport> hops;
  uint32_t end_code = 0;
  bool ended = false;
  bool done = false;
  std::function<void(TraceRequest&, const HopReport&)> on_hop;
  std::function<void()> during_wait;
  bool admit = true;
  // The traces offered, admitted or not, and the last of them, which goes once its worker has
  // let go of it.
  int offers = 0;
  std::weak_ptr<TraceRequest> offered;
  std::vector<std::shared_ptr<TraceRequest>> started;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
};

// A route of routers 198.51.100.1..n to the destination 203.0.113.9 at hop n + 1.
struct Route {
  int routers = 3;
  int silent_hop = 0;  // times out
  int error_hop = 0;   // answers error_status
  uint32_t error_status = kIpDestHostUnreachable;
  EchoReply operator()(const EchoOptions& o) const {
    int ttl = o.ttl;
    if (ttl == silent_hop) return {IpAddress{}, kIpReqTimedOut, 0};
    std::string router = "198.51.100." + std::to_string(ttl);
    if (ttl == error_hop) return {Ip(router), error_status, 3};
    if (ttl <= routers) return {Ip(router), kIpTtlExpiredTransit, static_cast<uint32_t>(ttl)};
    return {o.destination, 0, 10, 9876};
  }
};

class TraceWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resolver.AddHost("dest.example", "dest.example", {"203.0.113.9"});
    resolver.AddReverse("198.51.100.1", "r1.example");
  }
  std::shared_ptr<TraceRequest> Run(uint32_t first, uint32_t max_hops, uint32_t options = 0,
                                    const std::string& host = "dest.example") {
    auto r =
        StartTrace(&sink, host, first, max_hops, 0, 100, 3, options, NetServices{&resolver, &echo});
    EXPECT_TRUE(r);
    EXPECT_TRUE(sink.WaitEnd());
    return r;
  }
  test::FakeResolver resolver;
  test::FakeEchoService echo;
  RecordingSink sink;
};

TEST_F(TraceWorkerTest, WalksTheRouteWithNamesAndEndsAtTheDestination) {
  echo.SetScript(Route{});
  Run(1, 20);
  ASSERT_EQ(sink.hops.size(), 4u);
  EXPECT_EQ(sink.end_code, 0u);
  EXPECT_EQ(sink.hops[0].hop, 1);
  EXPECT_EQ(sink.hops[0].host_name, "r1.example");
  EXPECT_EQ(sink.hops[1].host_name, "");  // no reverse name: empty, never missing
  EXPECT_EQ(sink.hops[3].address, Ip("203.0.113.9"));
  EXPECT_EQ(sink.hops[3].rtt_ms, 10u);
  EXPECT_EQ(sink.hops[3].rtt_us, 9876u);
  for (const auto& e : echo.Sent()) EXPECT_EQ(e.data_size, 0u);
}

TEST_F(TraceWorkerTest, EndCodesAndReportingRules) {
  const struct {
    const char* name;
    Route route;
    uint32_t first, max_hops;
    size_t hops;
    uint32_t end_code;
    int echoes;
  } cases[] = {
      {"first TTL 2", Route{}, 2, 20, 3, 0, 3},
      {"destination exactly at the hop limit", Route{}, 1, 4, 4, 0, 4},
      {"hop limit reached without an answer", Route{}, 1, 3, 3, kStMaxHopsExceeded, 3},
      {"first TTL above the limit probes one hop", Route{}, 2, 1, 1, kStMaxHopsExceeded, 1},
      {"silent hop reported with address 0", Route{3, 2}, 1, 20, 4, 0, 6},
      {"error hop not reported, ends the trace", Route{3, 0, 2}, 1, 20, 1, kIpDestHostUnreachable,
       2},
      {"reassembly time-out goes on", Route{3, 0, 2, kIpTtlExpiredReassem}, 1, 20, 4, 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeEchoService fresh(c.route);
    RecordingSink s;
    auto r = StartTrace(&s, "dest.example", c.first, c.max_hops, 0, 100, 3, 0,
                        NetServices{&resolver, &fresh});
    ASSERT_TRUE(s.WaitEnd());
    EXPECT_EQ(s.end_code, c.end_code);
    EXPECT_EQ(static_cast<int>(fresh.Sent().size()), c.echoes);
    ASSERT_EQ(s.hops.size(), c.hops);
    EXPECT_EQ(s.hops[0].hop, c.first);
    // The route's silent hop, and only it, is reported timed out, with no address and no time.
    for (const auto& h : s.hops) {
      const bool silent = h.hop == c.route.silent_hop;
      EXPECT_EQ(h.status == kIpReqTimedOut, silent) << "hop " << h.hop;
      if (silent) {
        EXPECT_TRUE(h.address.is_unspecified());
        EXPECT_EQ(h.rtt_ms, 0u);
      }
    }
  }
}

TEST_F(TraceWorkerTest, FailuresBeforeTheFirstHop) {
  Run(1, 20, 0, "no.such.example");
  EXPECT_EQ(sink.end_code, kStDnsLookupFailed);
  EXPECT_TRUE(sink.hops.empty());
  RecordingSink s2;
  echo.can_open = false;
  StartTrace(&s2, "dest.example", 1, 20, 0, 100, 3, 0, NetServices{&resolver, &echo});
  ASSERT_TRUE(s2.WaitEnd());
  EXPECT_EQ(s2.end_code, kStIcmpFailure);
  EXPECT_EQ(StartTrace(&s2, "", 1, 20, 0, 100, 3, 0, NetServices{&resolver, &echo}), nullptr);
}

TEST_F(TraceWorkerTest, AbortStopsBeforeTheNextReportAndIsIdempotent) {
  echo.SetScript(Route{10});
  std::shared_ptr<TraceRequest> request;
  std::atomic<bool> aborted{false};
  sink.on_hop = [&](TraceRequest& running, const HopReport& hop) {
    if (hop.hop == 2) {
      // The window aborts while handling this hop's report (the worker waits meanwhile).
      running.flags.fetch_or(kTraceAbort);
      aborted = true;
    }
  };
  request = StartTrace(&sink, "dest.example", 1, 20, 0, 100, 3, kTraceNoLookup,
                       NetServices{&resolver, &echo});
  ASSERT_TRUE(sink.WaitEnd());
  AbortTrace(request);  // ended already: returns at once
  EXPECT_TRUE(aborted);
  EXPECT_EQ(sink.hops.size(), 2u);
  EXPECT_EQ(sink.end_code, kStTraceAborted);
  EXPECT_EQ(echo.Sent().size(), 2u);
  EXPECT_EQ(resolver.reverse_lookups, 0);  // lookups off
}

TEST_F(TraceWorkerTest, AbortHoldsTheTraceWhileTheWaitRunsAHandlerThatDropsIt) {
  // The window aborts through its own reference to the running trace; the end report's handler,
  // run inside the wait, clears that reference. The worker's first echo is out until then.
  std::promise<void> wait_began;
  std::shared_future<void> echo_back = wait_began.get_future().share();
  echo.SetScript([echo_back](const EchoOptions&) {
    echo_back.wait_for(10s);
    return EchoReply{IpAddress{}, kIpReqTimedOut, 0};
  });
  std::shared_ptr<TraceRequest> running =
      StartTrace(&sink, "dest.example", 1, 20, 0, 100, 3, 0, NetServices{&resolver, &echo});
  ASSERT_NE(running, nullptr);
  sink.during_wait = [&] {
    running.reset();
    wait_began.set_value();
  };
  AbortTrace(running);
  EXPECT_EQ(running, nullptr);
  ASSERT_TRUE(sink.WaitEnd());
  EXPECT_EQ(sink.end_code, kStTraceAborted);
}

TEST_F(TraceWorkerTest, TheSinkKnowsOfATraceBeforeItRunsAndMayRefuseIt) {
  echo.SetScript(Route{});
  auto r = Run(1, 20);
  ASSERT_EQ(sink.started.size(), 1u);
  EXPECT_EQ(sink.started[0], r);

  RecordingSink closing;
  closing.admit = false;
  EXPECT_EQ(
      StartTrace(&closing, "dest.example", 1, 20, 0, 100, 3, 0, NetServices{&resolver, &echo}),
      nullptr);
  // Its worker has let go of the refused trace: whatever it did is done.
  ASSERT_EQ(closing.offers, 1);
  ASSERT_TRUE(test::Until([&] { return closing.offered.expired(); }));
  EXPECT_EQ(echo.Sent().size(), 4u);  // the first trace's only
  EXPECT_FALSE(closing.ended);
  EXPECT_TRUE(closing.hops.empty());
}

}  // namespace
}  // namespace zl
