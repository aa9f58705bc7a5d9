// A route in memory for the route watch's tests: an echo service whose answers a script gives by
// hop limit and send time, finished in the order of a virtual clock that the watch's own waits
// move on. A watch over it runs in no time and the same way every run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

#include "platform/echo_service.h"
#include "watch/watch_clock.h"

namespace zl::test {

// The watch's clocks, moved by the scripted route (and by a test, for a jump).
class VirtualClock : public WatchClock {
 public:
  int64_t SteadyMs() override { return steady_.load(); }
  int64_t UtcMs() override { return steady_.load() + utc_offset_.load(); }
  void Advance(int64_t ms) { steady_ += ms; }
  // The wall clock jumps (a resume after a suspend) without the steady one moving.
  void JumpWall(int64_t ms) { utc_offset_ += ms; }
  // A wait with nothing in flight passes at once in virtual time (unless stopped).
  void Wait(int64_t ms, int stop_fd) override;
  // Called after every move of the clock, on the thread that moved it.
  std::function<void()> on_moved;

  static constexpr int64_t kUtcStart = 1'800'000'000'000;  // 2027-01-15

 private:
  std::atomic<int64_t> steady_{0};
  std::atomic<int64_t> utc_offset_{kUtcStart};
};

// What one echo meets: an answer after rtt_us, or nothing (lost: the echo times out), or a
// failure here at once (status set, answers 0).
struct ScriptedAnswer {
  std::optional<IpAddress> from;  // nullopt: lost
  uint32_t rtt_us = 0;
  uint32_t status = 0;       // 0 the server's reply, 11013 a router's, ...
  bool failed_here = false;  // the send failed on this machine with `status`
};

class ScriptedRoute : public EchoService {
 public:
  // (hop limit, steady send time) -> what the echo meets.
  using Script = std::function<ScriptedAnswer(int ttl, int64_t sent_ms)>;
  ScriptedRoute(VirtualClock& clock, Script script) : clock_(clock), script_(std::move(script)) {
    clock_.on_moved = [this] {
      if (on_time) on_time(clock_.SteadyMs());
    };
  }
  std::unique_ptr<EchoHandle> Open() override;

  // Called in NextFinished, on the watch's thread, with the steady time reached: a test's way
  // to act at a moment of the run (a clock jump, say).
  std::function<void(int64_t steady_ms)> on_time;
  bool can_open = true;

  // Echoes sent per hop limit, and the most of one hop limit in flight at once.
  std::map<int, int> Sent();
  int MostInFlight();
  // Calls of NextFinished with nothing in flight, which return at once.
  int IdleCalls();

 private:
  friend class ScriptedHandle;
  VirtualClock& clock_;
  Script script_;
  std::mutex mu_;
  std::map<int, int> sent_;
  std::map<int, int> in_flight_;
  int most_in_flight_ = 0;
  int idle_calls_ = 0;
};

// A plain route: routers at hops 1..length-1 answering from 198.51.100.<hop> after hop ms, the
// server 203.0.113.10 at `length` after length ms.
ScriptedAnswer PlainRoute(int ttl, int length);
IpAddress RouterAt(int hop);
IpAddress ServerAddress();

}  // namespace zl::test
