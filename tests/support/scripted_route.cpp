/*
 * Plays an echo service from a script in virtual time. PostEcho asks the script what an echo meets
 * and queues the outcome under the time it falls due; NextFinished takes the earliest outcome and
 * moves the shared clock there instead of sleeping. Each handle has a queue of its own that no
 * lock guards, so calls on one handle must not overlap. The route's counters are under mu_, so a
 * test may read them from another thread.
 */
#include "support/scripted_route.h"

#include <poll.h>

#include <algorithm>
#include <tuple>

#include "platform/status_code.h"
#include "support/fakes.h"

namespace zl::test {

// A readable stop_fd ends the wait with the clock unmoved and on_moved not called; the zero
// time-out of poll() means that no real time is spent.
void VirtualClock::Wait(int64_t ms, int stop_fd) {
  if (stop_fd >= 0) {
    pollfd fd{stop_fd, POLLIN, 0};
    if (poll(&fd, 1, 0) > 0) return;
  }
  Advance(ms);
  if (on_moved) on_moved();
}

class ScriptedHandle : public EchoHandle {
 public:
  explicit ScriptedHandle(ScriptedRoute& route) : route_(route) {}

  int SendEcho(const EchoOptions&, EchoReply* reply) override {
    reply->status = kIpGeneralFailure;
    return 0;
  }

  void PostEcho(uint64_t token, const EchoOptions& options) override {
    const int64_t now = route_.clock_.SteadyMs();
    ScriptedAnswer answer = route_.script_(options.ttl, now);
    Pending p;
    p.done.token = token;
    p.ttl = options.ttl;
    if (answer.failed_here) {
      p.at = now;
      p.done.reply.status = answer.status;
    } else if (!answer.from) {
      p.at = now + options.timeout_ms;
      p.done.reply.status = kIpReqTimedOut;
    } else {
      // Rounded up to whole milliseconds, so that no echo finishes before its round trip is over:
      // 1500400 us falls due after 1501 ms, which a time-out of 1500 ms turns into a lost echo
      // below.
      p.at = now + std::max<int64_t>(1, (answer.rtt_us + 999) / 1000);
      p.done.answers = 1;
      p.done.reply.address = *answer.from;
      p.done.reply.status = answer.status;
      p.done.reply.rtt_us = answer.rtt_us;
      p.done.reply.rtt_ms = std::max<uint32_t>(1, (answer.rtt_us + 500) / 1000);
      if (p.at > now + options.timeout_ms) {
        p.at = now + options.timeout_ms;
        p.done.answers = 0;
        p.done.reply = {};
        p.done.reply.status = kIpReqTimedOut;
      }
    }
    p.order = next_order_++;
    queue_.push(p);
    std::lock_guard lock(route_.mu_);
    ++route_.sent_[p.ttl];
    route_.most_in_flight_ = std::max(route_.most_in_flight_, ++route_.in_flight_[p.ttl]);
  }

  bool NextFinished(uint32_t wait_ms, int stop_fd, FinishedEcho* done) override {
    if (stop_fd >= 0) {
      pollfd fd{stop_fd, POLLIN, 0};
      if (poll(&fd, 1, 0) > 0) return false;
    }
    if (queue_.empty()) {
      // As the system's handle does: with nothing in flight it has nothing to wait for, and
      // returns at once. A caller that keeps asking spins; the clock creeps on so that such a
      // run still ends, and the calls are counted.
      std::lock_guard lock(route_.mu_);
      if (++route_.idle_calls_ % 1000 == 0) route_.clock_.Advance(1);
      return false;
    }
    const int64_t now = route_.clock_.SteadyMs();
    const int64_t until = now + wait_ms;
    // An echo due after the wait stays queued while the whole wait passes: at 0 with a wait of 5,
    // one due at 7 leaves the clock at 5.
    if (queue_.top().at > until) {
      route_.clock_.Advance(until - now);
      Tell();
      return false;
    }
    Pending p = queue_.top();
    queue_.pop();
    route_.clock_.Advance(std::max<int64_t>(0, p.at - now));
    {
      // The lock ends before Tell, whose callback may read a counter such as Sent() and so lock
      // mu_ again.
      std::lock_guard lock(route_.mu_);
      --route_.in_flight_[p.ttl];
    }
    *done = p.done;
    Tell();
    return true;
  }

  size_t Outstanding() const override { return queue_.size(); }

 private:
  struct Pending {
    int64_t at = 0;
    uint64_t order = 0;
    int ttl = 0;
    FinishedEcho done;
    // With std::greater the top of the queue is the earliest echo, and of two due together the one
    // posted first.
    bool operator>(const Pending& o) const { return std::tie(at, order) > std::tie(o.at, o.order); }
  };
  void Tell() {
    if (route_.clock_.on_moved) route_.clock_.on_moved();
  }

  ScriptedRoute& route_;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> queue_;
  uint64_t next_order_ = 0;
};

std::unique_ptr<EchoHandle> ScriptedRoute::Open() {
  if (!can_open) return nullptr;
  return std::make_unique<ScriptedHandle>(*this);
}

std::map<int, int> ScriptedRoute::Sent() {
  std::lock_guard lock(mu_);
  return sent_;
}

int ScriptedRoute::IdleCalls() {
  std::lock_guard lock(mu_);
  return idle_calls_;
}

int ScriptedRoute::MostInFlight() {
  std::lock_guard lock(mu_);
  return most_in_flight_;
}

IpAddress RouterAt(int hop) { return Ip("198.51.100." + std::to_string(hop)); }
IpAddress ServerAddress() { return Ip("203.0.113.10"); }

ScriptedAnswer PlainRoute(int ttl, int length) {
  ScriptedAnswer answer;
  // Hop limits past the server reach it too: with length 5, a limit of 9 gets the server's answer
  // after 5 ms.
  if (ttl >= length) {
    answer.from = ServerAddress();
    answer.rtt_us = static_cast<uint32_t>(length) * 1000;
    answer.status = kIpSuccess;
  } else {
    answer.from = RouterAt(ttl);
    answer.rtt_us = static_cast<uint32_t>(ttl) * 1000;
    answer.status = kIpTtlExpiredTransit;
  }
  return answer;
}

}  // namespace zl::test
