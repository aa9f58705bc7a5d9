// Zephlink's own echo code timed from the command line, for scripts/bench.sh to set beside
// iputils ping and traceroute in the same network:
//   zl_echo_bench echoes N HOST          N echoes one after another over one kept handle, as the
//                                        polling thread sends them; prints the time they took
//   zl_echo_bench rtt N HOST PAUSE_MS    N echoes PAUSE_MS apart; prints the median round trip
//                                        in the whole milliseconds the window shows
//   zl_echo_bench trace HOST MAX_HOPS    one trace through the trace worker, no name lookups;
//                                        prints the time it took and the hops it reported
//   zl_echo_bench helper-echoes N HOST   as echoes, through the probe helper (build/zephlink-probe)
//   zl_echo_bench round N HOST HOPS      N rounds of echoes with hop limits 1 to HOPS, each round
//                                        sent together on one handle (the asynchronous side);
//                                        prints the median round's time and its slowest answer
// Each prints one line of key=value pairs; exit status 1 on bad arguments or no echo service.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/probe_settings.h"
#include "platform/linux_echo_service.h"
#include "platform/net_services.h"
#include "platform/paths.h"
#include "probe/echo_probe.h"
#include "probe/trace_worker.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Echoes(int count, const char* host, zl::NetServices net = zl::SystemNetServices()) {
  std::unique_ptr<zl::EchoHandle> echo;
  int answered = 0;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    zl::EchoResult result;
    if (zl::EchoProbe(net, echo, host, 56, 64, 0, 1000, zl::kNoReverseLookup, &result)) ++answered;
  }
  std::printf("seconds=%.4f answered=%d\n", SecondsSince(start), answered);
  return 0;
}

int RoundTrips(int count, const char* host, int pause_ms) {
  const zl::NetServices net = zl::SystemNetServices();
  std::unique_ptr<zl::EchoHandle> echo;
  std::vector<uint32_t> times;
  for (int i = 0; i < count; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    zl::EchoResult result;
    if (zl::EchoProbe(net, echo, host, 56, 64, 0, 2000, zl::kNoReverseLookup, &result)) {
      times.push_back(result.rtt_ms);
    }
  }
  if (times.empty()) {
    std::printf("median_ms=nan answered=0\n");
    return 0;
  }
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2.0;
  std::printf("median_ms=%.1f answered=%zu\n", median, n);
  return 0;
}

// Takes the trace's reports on the worker's own thread.
class CountingSink : public zl::TraceSink {
 public:
  void OnHop(const std::shared_ptr<zl::TraceRequest>&, const zl::HopReport&) override { ++hops; }
  void PostEnd(const std::shared_ptr<zl::TraceRequest>&, uint32_t code) override {
    end_code = code;
  }
  void WaitServingWorkers(const std::function<bool()>&) override {}
  int hops = 0;
  uint32_t end_code = 0;
};

int Trace(const char* host, int max_hops) {
  CountingSink sink;
  auto request = std::make_shared<zl::TraceRequest>();
  request->owner = &sink;
  request->host = host;
  request->max_hops = static_cast<uint32_t>(max_hops);
  request->timeout_ms = 1000;
  request->retries = 1;
  request->flags = zl::kTraceNoLookup;
  request->net = zl::SystemNetServices();
  const auto start = Clock::now();
  zl::TraceWorker(request);
  std::printf("seconds=%.4f hops=%d end=%u\n", SecondsSince(start), sink.hops, sink.end_code);
  return 0;
}

// The helper of this build tree, beside the program (build/) as the program finds it.
int HelperEchoes(int count, const char* host) {
  zl::LinuxEchoService helper(zl::IcmpSocketMode::kHelper,
                              {zl::ExecutableDirectory() + "../" + zl::kProbeHelperFile});
  zl::NetServices net = zl::SystemNetServices();
  net.echo = &helper;
  return Echoes(count, host, net);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Rounds(int count, const char* host, int hops) {
  const zl::IpAddress destination = zl::ParseIpAddress(host).address;
  std::unique_ptr<zl::EchoHandle> handle = zl::SystemNetServices().echo->Open();
  std::vector<double> round_ms, slowest_ms;
  int answered = 0;
  for (int r = 0; r < count; ++r) {
    const auto start = Clock::now();
    zl::EchoOptions options;
    options.destination = destination;
    options.data_size = 56;
    options.timeout_ms = 1000;
    for (int ttl = 1; ttl <= hops; ++ttl) {
      options.ttl = static_cast<uint8_t>(ttl);
      handle->PostEcho(static_cast<uint64_t>(ttl), options);
    }
    uint32_t slowest_us = 0;
    zl::FinishedEcho done;
    while (handle->NextFinished(2000, -1, &done)) {
      if (done.answers == 1) {
        ++answered;
        slowest_us = std::max(slowest_us, done.reply.rtt_us);
      }
    }
    round_ms.push_back(SecondsSince(start) * 1000);
    slowest_ms.push_back(slowest_us / 1000.0);
  }
  std::printf("round_ms=%.3f slowest_ms=%.3f answered=%d\n", Median(round_ms), Median(slowest_ms),
              answered);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: zl_echo_bench echoes N HOST | rtt N HOST PAUSE_MS | trace HOST MAX_HOPS |"
               " helper-echoes N HOST | round N HOST HOPS\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  if (zl::SystemNetServices().echo->Open() == nullptr) {
    std::fprintf(stderr, "zl_echo_bench: no ICMP socket can be opened here\n");
    return 1;
  }
  const std::string mode = argv[1];
  if (mode == "echoes" && argc == 4) return Echoes(std::atoi(argv[2]), argv[3]);
  if (mode == "rtt" && argc == 5)
    return RoundTrips(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
  if (mode == "trace" && argc == 4) return Trace(argv[2], std::atoi(argv[3]));
  if (mode == "helper-echoes" && argc == 4) return HelperEchoes(std::atoi(argv[2]), argv[3]);
  if (mode == "round" && argc == 5) {
    return Rounds(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
  }
  return Usage();
}
