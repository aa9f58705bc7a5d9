#include "watch/route_watch.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "platform/local_address.h"
#include "platform/status_code.h"
#include "watch/name_lookups.h"
#include "watch/round_recording.h"
#include "watch/route_table.h"
#include "watch/watch_record.h"

namespace zl {
namespace {

// The longest a wait lasts, so that a clock jump or the end of a duration is seen soon.
constexpr int64_t kLongestWaitMs = 250;

// The server's answers round by round: a round whose probes reached as far as where the server
// last stood, with no answer from it, is one more in a row without one. A round that skipped the
// server's hop (two of its echoes still in flight) says nothing either way.
class ServerQuiet {
 public:
  void Add(const RouteRound& round, const IpAddress& destination, int64_t interval_ms) {
    bool asked = false;
    int answered_at = 0;
    for (const HopProbe& p : round.probes) {
      if (p.rtt_us && p.address == destination && p.status == kIpSuccess) {
        if (answered_at == 0 || p.hop < answered_at) answered_at = p.hop;
      }
      if (server_hop_ != 0 && p.hop >= server_hop_) asked = true;
    }
    if (answered_at != 0) {
      server_hop_ = answered_at;
      rounds_ = 0;
    } else if (asked) {
      if (rounds_++ == 0) since_ms_ = round.sent_ms;
      // The stretch lasts from the first unanswered round to the end of this one.
      span_ms_ = round.sent_ms + interval_ms - since_ms_;
    }
  }
  bool Silent() const { return rounds_ >= kServerSilentRounds && span_ms_ >= kServerSilentMs; }

 private:
  int server_hop_ = 0;  // the lowest hop limit the server last answered at
  int rounds_ = 0;
  int64_t since_ms_ = 0;
  int64_t span_ms_ = 0;
};

uint64_t TokenOf(uint64_t round, int hop) { return (round << 8) | static_cast<uint64_t>(hop); }

// An echo that could not go out, or whose failure is this machine's own (no route, network
// down): nothing about the route.
bool FailedHere(const FinishedEcho& done) {
  return done.answers == 0 && done.reply.status != kIpReqTimedOut;
}

}  // namespace

struct RouteWatch::PendingRound {
  RouteRound round;
  size_t remaining = 0;
  size_t sent = 0;
  size_t failed_here = 0;
  // The probes that ended and say something of the route, for the record once it has settled.
  std::vector<EndedProbe> ended;
  // Sent before a clock jump: its waits spanned the jump, so its probes say nothing.
  bool void_ = false;
};

RouteWatch::RouteWatch(WatchOptions options, RouteWatchParts parts)
    : options_(std::move(options)), parts_(parts) {
  if (parts_.clock == nullptr) parts_.clock = &SystemWatchClock();
  options_.interval_ms = std::clamp(options_.interval_ms, kWatchMinIntervalMs, kWatchMaxIntervalMs);
  options_.max_hops = std::clamp(options_.max_hops, 1, 255);
  snapshot_.host = options_.host;
}

RouteWatch::~RouteWatch() { Stop(); }

void RouteWatch::Start() {
  if (thread_.joinable() || ended_.load()) return;
  thread_ = std::thread([this] { Run(); });
}

void RouteWatch::RequestStop() { stop_.Raise(); }

void RouteWatch::Stop() {
  RequestStop();
  Wait();
}

void RouteWatch::Wait() {
  if (thread_.joinable()) thread_.join();
}

RouteSnapshot RouteWatch::Snapshot() const {
  std::lock_guard lock(snapshot_mu_);
  return snapshot_;
}

void RouteWatch::SetStatus(WatchStatus status) {
  if (status_.exchange(status) == status) return;
  {
    std::lock_guard lock(snapshot_mu_);
    snapshot_.status = status;
  }
  if (parts_.observer != nullptr) parts_.observer->OnStatus(status);
}

void RouteWatch::Run() {
  WatchClock& clock = *parts_.clock;
  {
    std::lock_guard lock(snapshot_mu_);
    snapshot_.started_ms = clock.UtcMs();
  }
  if (parts_.observer != nullptr) parts_.observer->OnStatus(WatchStatus::kStarting);
  IpAddress destination;
  if (!ResolveDestination(*parts_.resolver, options_.host, &destination, options_.family)) {
    SetStatus(WatchStatus::kHostUnresolved);
  } else if (auto handle = parts_.echo->Open(); handle == nullptr) {
    SetStatus(WatchStatus::kNoEchoService);
  } else {
    {
      std::lock_guard lock(snapshot_mu_);
      snapshot_.destination = destination;
    }
    RunRounds(*handle, destination);
    SetStatus(WatchStatus::kStopped);
  }
  RouteSnapshot last = Snapshot();
  if (parts_.observer != nullptr) parts_.observer->OnStopped(last);
  ended_.store(true);
}

void RouteWatch::RunRounds(EchoHandle& handle, const IpAddress& destination) {
  WatchClock& clock = *parts_.clock;
  RouteTable table(destination, options_.max_hops);
  WatchRecord record(parts_.record, options_.entry, options_.host);
  RoundRecording recording(destination);
  std::unique_ptr<NameLookups> lookups;
  if (options_.reverse_lookups) {
    std::shared_ptr<const Resolver> names = parts_.names;
    if (!names) names = std::shared_ptr<const Resolver>(parts_.resolver, [](const Resolver*) {});
    lookups = std::make_unique<NameLookups>(std::move(names));
  }

  const int64_t start_steady = clock.SteadyMs();
  int64_t last_utc = clock.UtcMs();
  int64_t offset = last_utc - start_steady;
  // The address this machine sends from, for the record's span: asked of the routing table
  // again whenever a span starts (the network back may be another one).
  auto local_address = [&] {
    IpAddress source;
    return SourceAddressFor(destination, &source) ? source : IpAddress{};
  };
  record.Started(last_utc, local_address());

  std::map<uint64_t, PendingRound> pending;
  std::vector<int> in_flight(static_cast<size_t>(options_.max_hops) + 1, 0);
  uint64_t rounds_sent = 0, rounds_done = 0;
  int64_t next_round = start_steady;
  bool sending = true;
  bool network_down = false;
  bool gap_next = false;
  ServerQuiet server_quiet;

  // Probes of addresses whose name is being looked up, held for the record (a series is known by
  // its host's name as well as its address, so it is named from its first probe).
  struct Held {
    HopProbe probe;
    int64_t held_at = 0;
  };
  std::map<IpAddress, std::vector<Held>> held;
  std::set<IpAddress> looked_up;
  auto write_probe = [&](const HopProbe& probe, const IpAddress& hop_address) {
    record.Probe(probe, table.NameOf(hop_address), hop_address);
  };
  auto record_probe = [&](const HopProbe& probe, const IpAddress& hop_address, int64_t now) {
    if (!lookups || hop_address.is_unspecified() || looked_up.count(hop_address) != 0) {
      write_probe(probe, hop_address);
      return;
    }
    held[hop_address].push_back({probe, now});
  };
  auto release_held = [&](int64_t now, bool all) {
    for (auto it = held.begin(); it != held.end();) {
      const bool due = all || looked_up.count(it->first) != 0 ||
                       now - it->second.front().held_at >= kRecordNameWaitMs;
      if (!due) {
        ++it;
        continue;
      }
      for (const Held& h : it->second) write_probe(h.probe, it->first);
      // Its name did not come in time: from now on under its address alone.
      looked_up.insert(it->first);
      it = held.erase(it);
    }
  };

  auto publish = [&](int64_t now) {
    if (lookups) {
      for (auto& [address, name] : lookups->TakeFound()) {
        if (!name.empty()) table.SetName(address, name);
        looked_up.insert(address);
      }
      release_held(now, false);
    }
    RouteSnapshot snapshot = table.Snapshot(now);
    snapshot.host = options_.host;
    snapshot.rounds = rounds_done;
    snapshot.time_ms = clock.UtcMs();
    snapshot.status = status_.load();
    {
      std::lock_guard lock(snapshot_mu_);
      snapshot.started_ms = snapshot_.started_ms;
      snapshot_ = snapshot;
    }
    if (parts_.observer != nullptr) parts_.observer->OnSnapshot(snapshot);
  };

  auto send_round = [&](int64_t now) {
    PendingRound next;
    next.round.number = ++rounds_sent;
    next.round.sent_ms = clock.UtcMs();
    const bool after_gap = gap_next || network_down;
    gap_next = false;
    const int length = std::min(table.ProbeLength(), options_.max_hops);
    std::vector<int> hops;
    for (int hop = 1; hop <= length; ++hop) {
      if (in_flight[static_cast<size_t>(hop)] >= kWatchMaxInFlightPerHop) continue;
      HopProbe probe;
      probe.hop = hop;
      probe.sent_ms = next.round.sent_ms;
      probe.after_gap = after_gap;
      next.round.probes.push_back(probe);
      hops.push_back(hop);
    }
    next.remaining = hops.size();
    next.sent = hops.size();
    auto& placed = pending.emplace(next.round.number, std::move(next)).first->second;
    (void)now;
    for (int hop : hops) {
      EchoOptions echo;
      echo.destination = destination;
      echo.data_size = options_.data_size;
      echo.ttl = static_cast<uint8_t>(hop);
      echo.timeout_ms = options_.timeout_ms;
      ++in_flight[static_cast<size_t>(hop)];
      handle.PostEcho(TokenOf(placed.round.number, hop), echo);
    }
  };

  auto finish_echo = [&](const FinishedEcho& done, int64_t now) {
    const uint64_t number = done.token >> 8;
    const int hop = static_cast<int>(done.token & 0xff);
    if (hop >= 1 && hop <= options_.max_hops) --in_flight[static_cast<size_t>(hop)];
    auto found = pending.find(number);
    if (found == pending.end()) return;
    PendingRound& round = found->second;
    auto probe = std::find_if(round.round.probes.begin(), round.round.probes.end(),
                              [&](const HopProbe& p) { return p.hop == hop; });
    if (probe == round.round.probes.end()) return;
    --round.remaining;
    probe->status = done.reply.status;
    if (done.answers > 0) {
      probe->address = done.reply.address;
      probe->rtt_us = std::max<uint32_t>(1, done.reply.rtt_us);
    }
    if (round.void_) return;
    if (FailedHere(done)) {
      // It never left this machine: no measure of the hop, so the round shows none (a chart
      // draws no loss for it, a round's line no "*").
      ++round.failed_here;
      round.round.probes.erase(probe);
      return;
    }
    if (auto change = table.Add(*probe, now)) {
      record.RouteChanged(*change);
      if (parts_.observer != nullptr) parts_.observer->OnRouteChange(*change);
    }
    if (probe->rtt_us && lookups) lookups->Ask(probe->address);
    round.ended.push_back({*probe, probe->rtt_us ? probe->address : table.CurrentAddress(hop)});
  };
  // A round's probes go to the record up to the server's hop only: where this round's answers
  // put it, or nearer where the table has seen it since (a round whose server answer was lost).
  auto record_round = [&](PendingRound& round, int64_t now) {
    const int known_server_hop = table.reached() ? table.ProbeLength() : 0;
    for (const EndedProbe& e : recording.RouteOf(std::move(round.ended), known_server_hop))
      record_probe(e.probe, e.hop_address, now);
  };

  auto hand_over = [&](int64_t now) {
    bool any = false;
    while (!pending.empty() && pending.begin()->second.remaining == 0) {
      PendingRound round = std::move(pending.begin()->second);
      pending.erase(pending.begin());
      if (round.void_) continue;
      const bool all_failed_here = round.sent != 0 && round.failed_here == round.sent;
      if (all_failed_here) {
        if (!network_down) {
          network_down = true;
          release_held(now, true);
          record.Stopped(round.round.sent_ms);
          table.Gap();
        }
        SetStatus(WatchStatus::kNetworkDown);
      } else {
        if (network_down) {
          network_down = false;
          record.Started(round.round.sent_ms, local_address());
        }
        record_round(round, now);
        ++rounds_done;
        server_quiet.Add(round.round, destination, options_.interval_ms);
        if (!table.server_answered_once()) {
          SetStatus(WatchStatus::kServerUnreached);
        } else {
          // Loss of the server's answers, however much, is loss; only a stretch with none is
          // silence. A route grown longer (a router now where the server stood) is looked at
          // to MaxHops again meanwhile, and the server answering further on ends the stretch.
          SetStatus(server_quiet.Silent() ? WatchStatus::kServerSilent : WatchStatus::kRunning);
        }
      }
      // A round that never left this machine is a gap, not a round of lost probes.
      if (parts_.observer != nullptr && !all_failed_here) parts_.observer->OnRound(round.round);
      any = true;
    }
    if (any) publish(now);
  };

  while (!stop_.Raised()) {
    int64_t now = clock.SteadyMs();
    const int64_t utc = clock.UtcMs();
    if (std::llabs((utc - now) - offset) > kClockJumpMs) {
      // A suspend and resume, or the clock set: what was in flight waited across it.
      offset = utc - now;
      for (auto& [number, round] : pending) round.void_ = true;
      table.Gap();
      gap_next = true;
      release_held(now, true);
      record.Stopped(last_utc);
      SetStatus(WatchStatus::kClockJump);
      if (!network_down) record.Started(utc, local_address());
      next_round = now;
    }
    last_utc = utc;

    if (sending && options_.duration_ms != 0 &&
        now - start_steady >= static_cast<int64_t>(options_.duration_ms)) {
      sending = false;
    }
    if (!sending && pending.empty()) break;
    if (sending && now >= next_round) {
      send_round(now);
      next_round += options_.interval_ms;
      // Beats missed (a long stall) are skipped, not sent in a burst.
      if (next_round <= now) next_round = now + options_.interval_ms;
    }

    int64_t wait = kLongestWaitMs;
    if (sending) wait = std::min(wait, std::max<int64_t>(0, next_round - now));
    FinishedEcho done;
    if (handle.Outstanding() == 0) {
      // Nothing in flight: the handle would not wait.
      clock.Wait(wait, stop_.fd());
    } else if (handle.NextFinished(static_cast<uint32_t>(wait), stop_.fd(), &done)) {
      now = clock.SteadyMs();
      finish_echo(done, now);
      while (handle.Outstanding() > 0 && handle.NextFinished(0, -1, &done)) finish_echo(done, now);
      hand_over(now);
    }
  }
  // Asked to stop: what had ended of the rounds still out goes to the record all the same.
  const int64_t end = clock.SteadyMs();
  for (auto& [number, round] : pending) {
    if (!round.void_ && !network_down) record_round(round, end);
  }
  release_held(end, true);
  record.Stopped(clock.UtcMs());
}

}  // namespace zl
