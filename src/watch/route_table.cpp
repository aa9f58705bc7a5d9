/*
 * Folds ended probes into per-hop state and, on request, turns that state into a snapshot. Add
 * puts a probe into its hop's tally; an answered one then moves the server's hop, goes through
 * SeeAnswer for a route change, and is tallied again under the address that answered. The server's
 * hop, lowered or cleared in Add, decides both how far the next round probes and how long the
 * route is shown. Snapshot changes nothing, so it can be taken at any moment between probes.
 * Nothing here locks: calls on one table must not overlap.
 */
#include "watch/route_table.h"

#include <algorithm>

#include "platform/status_code.h"
#include "probe/rating_scale.h"
#include "watch/where_it_begins.h"

namespace zl {
namespace {

bool IsUnreachable(uint32_t status) {
  return status >= kIpDestNetUnreachable && status <= kIpDestPortUnreachable;
}

// Rounds the median to the nearest millisecond but never below 1: 400 us gives 1, 1500 us gives 2.
int RatingOf(const RttFigures& figures) {
  if (figures.answered == 0) return kRatingNoAnswer;
  const uint32_t ms = std::max<uint32_t>(1, (figures.median_us + 500) / 1000);
  return RateResponse(ms);
}

}  // namespace

// hops_ is sized from the clamped max_hops_, so max_hops_ must stay declared before it.
RouteTable::RouteTable(IpAddress destination, int max_hops)
    : destination_(destination),
      max_hops_(std::clamp(max_hops, 1, 255)),
      hops_(static_cast<size_t>(max_hops_)) {}

std::optional<WatchRouteChange> RouteTable::Add(const HopProbe& probe, int64_t now_ms) {
  if (probe.hop < 1 || probe.hop > max_hops_) return std::nullopt;
  HopState& hop = hops_[static_cast<size_t>(probe.hop - 1)];
  // The chains break before this probe is tallied, so its round trip is not paired with one from
  // before the gap.
  if (probe.after_gap) {
    hop.tally.Gap();
    for (AddressState& a : hop.addresses) a.tally.Gap();
  }
  hop.tally.Add(now_ms, probe.rtt_us);
  hop.last_status = probe.status;
  hop.last_lost = !probe.rtt_us;
  if (!probe.rtt_us) {
    // The chain of each address's own answers breaks at the hop's lost probe too.
    for (AddressState& a : hop.addresses) a.tally.Gap();
    // A lost probe leaves the current address and any candidate's count as they were; losses
    // between a new address's answers do not start its count again.
    return std::nullopt;
  }
  highest_answered_ = std::max(highest_answered_, probe.hop);

  if (probe.address == destination_ && probe.status == kIpSuccess) {
    server_answered_once_ = true;
    // Echoes may end in any order, so the lowest hop limit wins: the server answering at 12 and
    // then at 8 leaves 8, and a later answer at 10 changes nothing.
    if (server_hop_ == 0 || probe.hop < server_hop_) server_hop_ = probe.hop;
  } else if (probe.hop == server_hop_ && probe.status == kIpTtlExpiredTransit) {
    // A router now stands where the server did: the route has grown, find its end again.
    server_hop_ = 0;
  }

  // Must come before hop.current moves below, as SeeAnswer reads it for the address that answered
  // before this probe.
  std::optional<WatchRouteChange> change = SeeAnswer(hop, probe);
  auto known = std::find_if(hop.addresses.begin(), hop.addresses.end(),
                            [&](const AddressState& a) { return a.address == probe.address; });
  if (known == hop.addresses.end()) {
    AddressState added;
    added.address = probe.address;
    if (auto name = names_.find(probe.address); name != names_.end()) added.name = name->second;
    hop.addresses.push_back(std::move(added));
    // push_back may have moved the vector's storage, so the iterator is taken afresh.
    known = hop.addresses.end() - 1;
  }
  known->tally.Add(now_ms, probe.rtt_us);
  known->last_seen_ms = probe.sent_ms;
  hop.current = static_cast<size_t>(known - hop.addresses.begin());
  return change;
}

// With A settled, answers B, B, B report A to B on the third, dated by the first B's sending;
// answers B, A settle B beside A and report nothing.
std::optional<WatchRouteChange> RouteTable::SeeAnswer(HopState& hop, const HopProbe& probe) {
  auto settled = [&](const IpAddress& a) {
    return std::find(hop.settled.begin(), hop.settled.end(), a) != hop.settled.end();
  };
  if (hop.settled.empty()) {
    hop.settled.push_back(probe.address);
    return std::nullopt;
  }
  if (hop.candidate) {
    if (settled(probe.address)) {
      // The old path still answers: the new address is another path beside it.
      hop.settled.push_back(hop.candidate->new_address);
      hop.candidate.reset();
      return std::nullopt;
    }
    // Any unsettled address counts, not just the candidate: B, C, C after A also reports A to B,
    // and C is settled with B.
    if (++hop.candidate->probes < kRouteChangeProbes) return std::nullopt;
    WatchRouteChange change{hop.candidate->time_ms, probe.hop, hop.candidate->old_address,
                            hop.candidate->new_address};
    // The old addresses are dropped, so a later return to one of them can be reported as a change
    // again.
    hop.settled = {hop.candidate->new_address};
    if (probe.address != hop.candidate->new_address) hop.settled.push_back(probe.address);
    hop.candidate.reset();
    return change;
  }
  if (!settled(probe.address)) {
    const IpAddress old = hop.current ? hop.addresses[*hop.current].address : hop.settled.back();
    hop.candidate = {old, probe.address, probe.sent_ms, 1};
  }
  return std::nullopt;
}

void RouteTable::Gap() {
  for (HopState& hop : hops_) {
    hop.tally.Gap();
    for (AddressState& a : hop.addresses) a.tally.Gap();
  }
}

void RouteTable::SetName(const IpAddress& address, const std::string& name) {
  // Kept even if no hop has the address yet; Add gives the name to an address that first answers
  // later.
  names_[address] = name;
  for (HopState& hop : hops_) {
    for (AddressState& a : hop.addresses) {
      if (a.address == address) a.name = name;
    }
  }
}

IpAddress RouteTable::CurrentAddress(int hop) const {
  if (hop < 1 || hop > max_hops_) return {};
  const HopState& state = hops_[static_cast<size_t>(hop - 1)];
  return state.current ? state.addresses[*state.current].address : IpAddress{};
}

std::string RouteTable::NameOf(const IpAddress& address) const {
  auto found = names_.find(address);
  return found != names_.end() ? found->second : std::string{};
}

int RouteTable::ProbeLength() const { return server_hop_ != 0 ? server_hop_ : max_hops_; }

int RouteTable::RouteLength() const {
  if (server_hop_ != 0) return server_hop_;
  // Unlike ProbeLength, this stops one past the farthest answer: with hop 5 the farthest of 30 it
  // gives 6, and with no answers 1.
  return std::min(max_hops_, highest_answered_ + 1);
}

RouteSnapshot RouteTable::Snapshot(int64_t now_ms) const {
  RouteSnapshot snapshot;
  snapshot.destination = destination_;
  snapshot.route_length = RouteLength();
  snapshot.reached = server_hop_ != 0;

  // Filled for the whole route first, because judging whether one hop's loss carries on needs the
  // hops after it.
  std::vector<HopSpanFigures> span;
  for (int h = 1; h <= snapshot.route_length; ++h) {
    const HopState& state = hops_[static_cast<size_t>(h - 1)];
    HopSpanFigures figures;
    figures.hop = h;
    LossFigures minute = state.tally.LossWithin(now_ms, kWatchMinuteMs);
    figures.sent = minute.sent;
    figures.lost = minute.lost;
    figures.median_us = state.tally.MedianWithin(now_ms, kWatchMinuteMs);
    span.push_back(figures);
  }
  snapshot.loss_begins_hop = WhereLossBegins(span);
  snapshot.delay_begins_hop = WhereDelayBegins(span);

  for (int h = 1; h <= snapshot.route_length; ++h) {
    const HopState& state = hops_[static_cast<size_t>(h - 1)];
    HopFigures hop;
    hop.hop = h;
    hop.since_start = state.tally.Loss();
    hop.last_minute = state.tally.LossWithin(now_ms, kWatchMinuteMs);
    hop.rtt = state.tally.Rtt();
    hop.rtt_last_minute = state.tally.RttWithin(now_ms, kWatchMinuteMs);
    hop.rating_last_minute = RatingOf(hop.rtt_last_minute);
    for (const AddressState& a : state.addresses) {
      hop.addresses.push_back({a.address, a.name, a.tally.Rtt(), a.last_seen_ms});
    }
    // 0 also stands for no answer yet, so check that addresses is not empty before indexing with
    // it.
    hop.current = state.current.value_or(0);

    // The order of these tests matters: a server hop with no answer in the last minute shows as
    // silent, not as the server.
    if (hop.since_start.sent == 0) {
      hop.status = HopStatus::kWaiting;
    } else if (hop.rtt_last_minute.answered == 0) {
      hop.status = HopStatus::kSilent;
    } else if (h == server_hop_) {
      hop.status = HopStatus::kServer;
    } else if (!state.last_lost && IsUnreachable(state.last_status)) {
      hop.status = HopStatus::kUnreachable;
    } else if (hop.last_minute.lost >= kLossMinProbes &&
               !LossCarriesOn(span, static_cast<size_t>(h - 1))) {
      // Enough probes were lost here, but the loss does not carry on along the route, so it is put
      // down to this hop's own replies.
      hop.status = HopStatus::kRateLimiting;
    } else {
      hop.status = HopStatus::kAnswering;
    }
    snapshot.hops.push_back(std::move(hop));
  }
  return snapshot;
}

}  // namespace zl
