// The route watch timed and weighed from the command line, for bench/watch_cost.sh:
//   zl_watch_bench rounds N HOST INTERVAL_MS   N rounds of a real watch (no record, no names);
//                                              prints how long after its slowest answer each
//                                              round was handed over, against the goal of the
//                                              larger of 1.1x that answer and it plus 2 ms
//   zl_watch_bench memory HOURS HOPS           a watch of HOPS hops, a round a second, on a
//                                              virtual clock for HOURS hours; prints the
//                                              process's resident memory after 10 minutes and at
//                                              the end
// Each prints one line of key=value pairs; exit status 1 on bad arguments.
#include <arpa/inet.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "platform/net_services.h"
#include "platform/status_code.h"
#include "watch/route_watch.h"

namespace {

int64_t UtcNowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class LatenessObserver : public zl::RouteObserver {
 public:
  explicit LatenessObserver(uint64_t rounds) : rounds_(rounds) {}
  void OnRound(const zl::RouteRound& round) override {
    const int64_t now = UtcNowUs();
    uint32_t slowest = 0;
    bool all_answered = true;
    for (const zl::HopProbe& p : round.probes) {
      if (p.rtt_us) {
        slowest = std::max(slowest, *p.rtt_us);
      } else {
        all_answered = false;
      }
    }
    // A round with a lost probe ends at its time-out, which says nothing of the engine.
    if (all_answered && !round.probes.empty()) {
      // sent_ms is whole milliseconds, cut: the figure errs on the late side, by under 1 ms.
      const int64_t after_send = now - round.sent_ms * 1000;
      const int64_t goal = std::max<int64_t>(slowest * 11 / 10, slowest + 2000);
      std::lock_guard lock(mu_);
      lateness_us_.push_back(after_send - slowest);
      over_goal_ += after_send > goal;
      hops_ = round.probes.size();
    }
    if (round.number >= rounds_) done_ = true;
  }
  bool done() const { return done_.load(); }
  void Print() {
    std::lock_guard lock(mu_);
    std::sort(lateness_us_.begin(), lateness_us_.end());
    const auto at = [&](double q) {
      return lateness_us_.empty()
                 ? 0
                 : lateness_us_[static_cast<size_t>(q * (lateness_us_.size() - 1))];
    };
    std::printf(
        "rounds=%zu hops=%zu after_slowest_median_us=%lld after_slowest_p99_us=%lld "
        "after_slowest_max_us=%lld over_goal=%d\n",
        lateness_us_.size(), hops_, static_cast<long long>(at(0.5)),
        static_cast<long long>(at(0.99)), static_cast<long long>(at(1.0)), over_goal_);
  }

 private:
  uint64_t rounds_;
  std::atomic<bool> done_{false};
  std::mutex mu_;
  std::vector<int64_t> lateness_us_;
  int over_goal_ = 0;
  size_t hops_ = 0;
};

int Rounds(uint64_t count, const char* host, uint32_t interval_ms) {
  zl::NetServices net = zl::SystemNetServices();
  LatenessObserver observer(count);
  zl::WatchOptions options;
  options.host = host;
  options.interval_ms = interval_ms;
  options.max_hops = 30;
  options.timeout_ms = 1000;
  options.reverse_lookups = false;
  zl::RouteWatch watch(options, {net.echo, net.resolver, nullptr, &observer, nullptr});
  watch.Start();
  while (!observer.done() && !watch.Ended()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  watch.Stop();
  observer.Print();
  return 0;
}

// A virtual route for the memory run: every hop answers at once, the clock moved by the waits.
class VirtualRoute : public zl::EchoService, public zl::WatchClock {
 public:
  explicit VirtualRoute(int hops) : hops_(hops) {}
  int64_t SteadyMs() override { return now_.load(); }
  int64_t UtcMs() override { return 1'800'000'000'000 + now_.load(); }
  void Wait(int64_t ms, int) override {
    now_ += ms;
    if (on_time) on_time(now_.load());
  }
  std::function<void(int64_t)> on_time;

  std::unique_ptr<zl::EchoHandle> Open() override {
    class Handle : public zl::EchoHandle {
     public:
      explicit Handle(VirtualRoute& route) : route_(route) {}
      int SendEcho(const zl::EchoOptions&, zl::EchoReply*) override { return 0; }
      void PostEcho(uint64_t token, const zl::EchoOptions& options) override {
        zl::FinishedEcho done;
        done.token = token;
        done.answers = 1;
        const int ttl = options.ttl;
        const bool server = ttl >= route_.hops_;
        done.reply.address =
            server ? options.destination : zl::IpAddress::FromV4(htonl(0xC6336400u + ttl));
        done.reply.status = server ? zl::kIpSuccess : zl::kIpTtlExpiredTransit;
        // A little spread, so the histograms fill as a real route's do.
        done.reply.rtt_us = 1000u * ttl + static_cast<uint32_t>((token * 2654435761u) % 3000);
        pending_.push({route_.now_.load() + 1 + (done.reply.rtt_us / 1000), done});
      }
      bool NextFinished(uint32_t wait_ms, int, zl::FinishedEcho* done) override {
        const int64_t now = route_.now_.load();
        if (pending_.empty() || pending_.front().at > now + wait_ms) {
          route_.now_ += wait_ms;
          if (route_.on_time) route_.on_time(route_.now_.load());
          return false;
        }
        route_.now_ = std::max(now, pending_.front().at);
        *done = pending_.front().done;
        pending_.pop();
        if (route_.on_time) route_.on_time(route_.now_.load());
        return true;
      }
      size_t Outstanding() const override { return pending_.size(); }

     private:
      struct Pending {
        int64_t at;
        zl::FinishedEcho done;
      };
      VirtualRoute& route_;
      std::queue<Pending> pending_;  // answers come back in the order sent, near enough
    };
    return std::make_unique<Handle>(*this);
  }

 private:
  int hops_;
  std::atomic<int64_t> now_{0};
};

class NoResolver : public zl::Resolver {
 public:
  bool GetHostByName(const std::string&, zl::HostLookup*) const override { return false; }
  bool GetHostByAddr(const zl::IpAddress&, std::string*) const override { return false; }
};

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int Memory(double hours, int hops) {
  VirtualRoute route(hops);
  NoResolver resolver;
  class Counting : public zl::RouteObserver {
   public:
    void OnSnapshot(const zl::RouteSnapshot& s) override { rounds = s.rounds; }
    std::atomic<uint64_t> rounds{0};
  } observer;
  zl::WatchOptions options;
  options.host = "203.0.113.10";
  options.max_hops = hops;
  options.reverse_lookups = false;
  options.duration_ms = static_cast<uint64_t>(hours * 3600 * 1000);
  std::atomic<long> at_ten_minutes{0};
  route.on_time = [&](int64_t now) {
    if (now >= 600000 && at_ten_minutes.load() == 0) at_ten_minutes = ResidentKb();
  };
  zl::RouteWatch watch(options, {&route, &resolver, nullptr, &observer, &route});
  const auto start = std::chrono::steady_clock::now();
  watch.Start();
  watch.Wait();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "virtual_hours=%.1f hops=%d rounds=%llu rss_kb_at_10min=%ld rss_kb_at_end=%ld "
      "cpu_seconds=%.2f\n",
      hours, hops, static_cast<unsigned long long>(observer.rounds.load()), at_ten_minutes.load(),
      ResidentKb(), seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "rounds" && argc == 5)
    return Rounds(std::strtoull(argv[2], nullptr, 10), argv[3],
                  static_cast<uint32_t>(std::atoi(argv[4])));
  if (mode == "memory" && argc == 4) return Memory(std::atof(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr, "usage: zl_watch_bench rounds N HOST INTERVAL_MS | memory HOURS HOPS\n");
  return 1;
}
