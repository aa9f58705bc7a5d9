// The route watch timed and weighed from the command line, for bench/watch_cost.sh:
//   zl_watch_bench rounds N HOST INTERVAL_MS   N rounds of a real watch (no record, no names);
//                                              prints how long after its slowest answer each
//                                              round was handed over, against the goal of the
//                                              larger of 1.1x that answer and it plus 2 ms, and
//                                              what of it the sends took and the closing
//   zl_watch_bench record HOURS HOPS FILE      HOURS of a watch of HOPS hops, a round a second,
//                                              handed to the recorder on a clock of its own into
//                                              FILE; prints its size and bytes per sample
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
#include <map>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "platform/net_services.h"
#include "platform/status_code.h"
#include "record/recorder.h"
#include "watch/route_watch.h"

namespace {

int64_t SteadyNowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The system's echo service, noting when each round's first echo went out, when its last send
// returned and when its last finished echo came out of the handle (steady µs), so that a round's
// lateness splits into the sends' own time and the watch's closing of it. The watch's tokens
// carry the round's number above their low 8 bits (route_watch.cpp).
class TimedEchoService : public zl::EchoService {
 public:
  explicit TimedEchoService(zl::EchoService& inner) : inner_(inner) {}
  std::unique_ptr<zl::EchoHandle> Open() override {
    class Handle : public zl::EchoHandle {
     public:
      Handle(TimedEchoService& service, std::unique_ptr<zl::EchoHandle> inner)
          : service_(service), inner_(std::move(inner)) {}
      int SendEcho(const zl::EchoOptions& o, zl::EchoReply* r) override {
        return inner_->SendEcho(o, r);
      }
      void PostEcho(uint64_t token, const zl::EchoOptions& options) override {
        {
          std::lock_guard lock(service_.mu_);
          int64_t& first = service_.times_[token >> 8].first_sent_us;
          if (first == 0) first = SteadyNowUs();
        }
        inner_->PostEcho(token, options);
        std::lock_guard lock(service_.mu_);
        service_.times_[token >> 8].last_sent_us = SteadyNowUs();
      }
      bool NextFinished(uint32_t wait_ms, int stop_fd, zl::FinishedEcho* done) override {
        if (!inner_->NextFinished(wait_ms, stop_fd, done)) return false;
        std::lock_guard lock(service_.mu_);
        service_.times_[done->token >> 8].last_out_us = SteadyNowUs();
        return true;
      }
      size_t Outstanding() const override { return inner_->Outstanding(); }

     private:
      TimedEchoService& service_;
      std::unique_ptr<zl::EchoHandle> inner_;
    };
    auto inner = inner_.Open();
    if (!inner) return nullptr;
    return std::make_unique<Handle>(*this, std::move(inner));
  }
  struct RoundTimes {
    int64_t first_sent_us = 0;  // the first send's start
    int64_t last_sent_us = 0;   // the last send's return
    int64_t last_out_us = 0;    // the last finished echo handed out
  };
  RoundTimes TimesOf(uint64_t round) {
    std::lock_guard lock(mu_);
    auto found = times_.find(round);
    return found == times_.end() ? RoundTimes{} : found->second;
  }

 private:
  zl::EchoService& inner_;
  std::mutex mu_;
  std::map<uint64_t, RoundTimes> times_;
};

class LatenessObserver : public zl::RouteObserver {
 public:
  LatenessObserver(uint64_t rounds, TimedEchoService& echo) : rounds_(rounds), echo_(echo) {}
  void OnRound(const zl::RouteRound& round) override {
    const int64_t now = SteadyNowUs();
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
      const TimedEchoService::RoundTimes times = echo_.TimesOf(round.number);
      const int64_t after_send = now - times.first_sent_us;
      const int64_t goal = std::max<int64_t>(slowest * 11 / 10, slowest + 2000);
      std::lock_guard lock(mu_);
      lateness_us_.push_back(after_send - slowest);
      sending_us_.push_back(times.last_sent_us - times.first_sent_us);
      closing_us_.push_back(now - times.last_out_us);
      over_goal_ += after_send > goal;
      hops_ = round.probes.size();
    }
    if (round.number >= rounds_) done_ = true;
  }
  bool done() const { return done_.load(); }
  // Besides the lateness: how long the round's sends took from the first one's start to the
  // last one's return, and how long after its last echo came out of the handle the round was
  // handed over (the watch's own closing of it).
  void Print() {
    std::lock_guard lock(mu_);
    const auto at = [](std::vector<int64_t>& v, double q) {
      std::sort(v.begin(), v.end());
      return static_cast<long long>(v.empty() ? 0 : v[static_cast<size_t>(q * (v.size() - 1))]);
    };
    std::printf(
        "rounds=%zu hops=%zu after_slowest_median_us=%lld after_slowest_p99_us=%lld "
        "after_slowest_max_us=%lld over_goal=%d sending_median_us=%lld sending_p99_us=%lld "
        "closing_median_us=%lld closing_p99_us=%lld\n",
        lateness_us_.size(), hops_, at(lateness_us_, 0.5), at(lateness_us_, 0.99),
        at(lateness_us_, 1.0), over_goal_, at(sending_us_, 0.5), at(sending_us_, 0.99),
        at(closing_us_, 0.5), at(closing_us_, 0.99));
  }

 private:
  uint64_t rounds_;
  TimedEchoService& echo_;
  std::atomic<bool> done_{false};
  std::mutex mu_;
  std::vector<int64_t> lateness_us_;
  std::vector<int64_t> sending_us_;
  std::vector<int64_t> closing_us_;
  int over_goal_ = 0;
  size_t hops_ = 0;
};

int Rounds(uint64_t count, const char* host, uint32_t interval_ms) {
  zl::NetServices net = zl::SystemNetServices();
  TimedEchoService echo(*net.echo);
  LatenessObserver observer(count, echo);
  zl::WatchOptions options;
  options.host = host;
  options.interval_ms = interval_ms;
  options.max_hops = 30;
  options.timeout_ms = 1000;
  options.reverse_lookups = false;
  zl::RouteWatch watch(options, {&echo, net.resolver, nullptr, &observer, nullptr, {}});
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
  zl::RouteWatch watch(options, {&route, &resolver, nullptr, &observer, &route, {}});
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

int RecordRun(double hours, int hops, const char* path) {
  const int64_t start_ms = 1'800'000'000'000;
  std::atomic<int64_t> now_ms{start_ms};
  zl::RecorderOptions options;
  options.path = path;
  options.clock = [&] { return now_ms.load(); };
  auto recorder_owned = std::make_unique<zl::Recorder>(options);
  zl::Recorder& recorder = *recorder_owned;
  zl::SpanSource source{zl::SeriesKind::kWatch, "", "203.0.113.10", "bench", "192.0.2.10"};
  recorder.SpanStarted(start_ms, source);
  const int64_t rounds = static_cast<int64_t>(hours * 3600);
  uint64_t handed = 0;
  for (int64_t r = 0; r < rounds; ++r) {
    now_ms = start_ms + r * 1000;
    for (int hop = 1; hop <= hops; ++hop) {
      zl::RecordSample sample;
      sample.time_ms = now_ms.load();
      sample.address = "198.51.100." + std::to_string(hop);
      sample.host = sample.address;
      sample.hop = hop;
      sample.target = "203.0.113.10";
      sample.kind = zl::SeriesKind::kWatch;
      if ((r + hop) % 97 != 0)
        sample.rtt_us = 1000u * hop + static_cast<uint32_t>((r * 7919) % 2000);
      sample.status = sample.rtt_us ? 11013 : 11010;
      recorder.AddSample(std::move(sample));
      ++handed;
    }
    // Handed no faster than it is written, as a watch hands them: a second's round at a time.
    if (r % 3000 == 2999) recorder.Flush();
  }
  recorder.SpanStopped(now_ms.load(), source);
  recorder.Flush();
  const uint64_t written = recorder.WrittenSamples(), dropped = recorder.DroppedSamples();
  recorder_owned.reset();  // closed: the log checkpointed into the file
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  const long long bytes = static_cast<long long>(file.tellg());
  std::printf(
      "hours=%.1f hops=%d handed=%llu written=%llu dropped=%llu file_bytes=%lld "
      "bytes_per_sample=%.1f\n",
      hours, hops, static_cast<unsigned long long>(handed),
      static_cast<unsigned long long>(written), static_cast<unsigned long long>(dropped), bytes,
      written ? static_cast<double>(bytes) / written : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "rounds" && argc == 5)
    return Rounds(std::strtoull(argv[2], nullptr, 10), argv[3],
                  static_cast<uint32_t>(std::atoi(argv[4])));
  if (mode == "record" && argc == 5)
    return RecordRun(std::atof(argv[2]), std::atoi(argv[3]), argv[4]);
  if (mode == "memory" && argc == 4) return Memory(std::atof(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: zl_watch_bench rounds N HOST INTERVAL_MS | record HOURS HOPS FILE | "
               "memory HOURS HOPS\n");
  return 1;
}
