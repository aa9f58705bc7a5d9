// Zephlink's own echo code timed from the command line, for scripts/bench.sh to set beside
// iputils ping and traceroute in the same network:
//   zl_echo_bench echoes N HOST          N echoes one after another over one kept handle, as the
//                                        polling thread sends them; prints the time they took
//   zl_echo_bench rtt N HOST PAUSE_MS    N echoes PAUSE_MS apart; prints the median round trip
//                                        in the whole milliseconds the window shows
//   zl_echo_bench trace HOST MAX_HOPS    one trace through the trace worker, no name lookups;
//                                        prints the time it took and the hops it reported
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
#include "platform/net_services.h"
#include "probe/echo_probe.h"
#include "probe/trace_worker.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Echoes(int count, const char* host) {
  const zl::NetServices net = zl::SystemNetServices();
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

int Usage() {
  std::fprintf(stderr,
               "usage: zl_echo_bench echoes N HOST | rtt N HOST PAUSE_MS | trace HOST MAX_HOPS\n");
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
  return Usage();
}
