// The route watch: every hop of the route to a host probed together, one round per interval, on
// a thread of its own, into the record and to an observer. Start and Stop return at once or
// after the watch's thread has ended (Stop); no caller's thread ever waits on the network.
//
// A round sends one echo to each hop limit from 1 to the route's length (every one up to
// MaxHops until the server has answered) on one echo handle, all in flight together; each waits
// up to MaxTimeout, so rounds may overlap, with at most kWatchMaxInFlightPerHop echoes of one hop
// in flight (a hop that has two skips the round). Rounds go out on the interval's beat whatever
// the answers: a slow or silent hop holds up neither the others nor the next round, and a beat
// missed is skipped, never made up in a burst.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/echo_service.h"
#include "platform/resolver.h"
#include "platform/stop_signal.h"
#include "record/sample_sink.h"
#include "watch/route_observer.h"
#include "watch/route_snapshot.h"
#include "watch/watch_clock.h"
#include "watch/watch_options.h"

namespace zl {

// How long the probes of an address new to the watch wait for its reverse name before they go
// to the record under its address: a hop's series is named once, not split at the name's coming.
inline constexpr int64_t kRecordNameWaitMs = 3000;

// A server has stopped answering when it has left a stretch of rounds in a row unanswered: at
// least kServerSilentRounds that asked it, over at least kServerSilentMs. Fewer are loss, which a
// lossy route shows by chance (a run of three at 30 % loss comes every half minute at one round
// a second), and the loss figures say it.
inline constexpr int kServerSilentRounds = 10;
inline constexpr int64_t kServerSilentMs = 10000;

struct RouteWatchParts {
  EchoService* echo = nullptr;         // required
  const Resolver* resolver = nullptr;  // required: the host's address, and reverse names
  SampleSink* record = nullptr;        // null: nothing recorded
  RouteObserver* observer = nullptr;   // null: nobody told
  WatchClock* clock = nullptr;         // null: the system's
  // The reverse lookups' resolver, shared with them: a lookup under way when the watch stops
  // runs on after it. Null: `resolver`, which then lives as long as the process (the system's).
  std::shared_ptr<const Resolver> names;
};

class RouteWatch {
 public:
  RouteWatch(WatchOptions options, RouteWatchParts parts);
  // Stops and waits for the watch's thread.
  ~RouteWatch();
  RouteWatch(const RouteWatch&) = delete;
  RouteWatch& operator=(const RouteWatch&) = delete;

  // Starts the watch's thread (once). Looking the host up and opening the echo service happen
  // there; their failures come as a status.
  void Start();
  // Asks the watch to end and returns at once: any thread, an observer's call too.
  void RequestStop();
  // Asks it to end and waits for its thread (not from an observer's call).
  void Stop();
  // Waits until the watch has ended by itself (a duration run out, a host not found) or was
  // asked to.
  void Wait();
  bool Ended() const { return ended_.load(); }

  // The latest snapshot, from any thread.
  RouteSnapshot Snapshot() const;
  WatchStatus Status() const { return status_.load(); }

 private:
  struct PendingRound;
  void Run();
  void RunRounds(EchoHandle& handle, const IpAddress& destination);
  void SetStatus(WatchStatus status);

  WatchOptions options_;
  RouteWatchParts parts_;
  StopSignal stop_;
  std::atomic<WatchStatus> status_{WatchStatus::kStarting};
  std::atomic<bool> ended_{false};
  mutable std::mutex snapshot_mu_;
  RouteSnapshot snapshot_;
  std::thread thread_;
};

}  // namespace zl
