// What a route watch knows of the route, fed with each probe as it ends (a pure state, as a
// tracer's statistics are): every hop's figures and the addresses that answer it, the route's
// length as found so far, route changes, and the snapshot made of it all. No clock of its own:
// the caller passes its steady time in milliseconds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ip_address.h"
#include "watch/route_round.h"
#include "watch/route_snapshot.h"
#include "watch/series_tally.h"

namespace zl {

// Answered probes in a row, after a hop's new address first answered, that come from none of the
// hop's settled addresses: then the route has changed. An old one answering sooner makes the
// new one a load balancer's other path, and settled too.
inline constexpr int kRouteChangeProbes = 3;

class RouteTable {
 public:
  RouteTable(IpAddress destination, int max_hops);

  // A probe that ended at `now_ms`. Returns the route change it shows, if it shows one.
  std::optional<WatchRouteChange> Add(const HopProbe& probe, int64_t now_ms);
  // Nothing was measured for a while (a clock jump, the network away): every series' chain
  // breaks here.
  void Gap();
  void SetName(const IpAddress& address, const std::string& name);

  // How many hop limits the next round probes: up to the server once it has answered, else
  // every one up to MaxHops.
  int ProbeLength() const;
  bool reached() const { return server_hop_ != 0; }
  bool AnyAnswer() const { return highest_answered_ != 0; }
  bool server_answered_once() const { return server_answered_once_; }
  // The address that last answered at `hop` (unspecified: none has).
  IpAddress CurrentAddress(int hop) const;
  // The reverse name of an address, when one was found.
  std::string NameOf(const IpAddress& address) const;

  // The figures as of now_ms (status, host and times are the caller's to fill).
  RouteSnapshot Snapshot(int64_t now_ms) const;

 private:
  struct AddressState {
    IpAddress address;
    std::string name;
    SeriesTally tally;
    int64_t last_seen_ms = 0;
  };
  struct HopState {
    SeriesTally tally;
    std::vector<AddressState> addresses;  // in the order they first answered
    std::optional<size_t> current;        // the last to answer
    uint32_t last_status = 0;
    bool last_lost = false;
    // The addresses the hop's route is known to answer from (several behind a load balancer).
    std::vector<IpAddress> settled;
    // A new address seen, not yet known to be a change.
    struct Candidate {
      IpAddress old_address, new_address;
      int64_t time_ms = 0;
      int probes = 0;
    };
    std::optional<Candidate> candidate;
  };
  std::optional<WatchRouteChange> SeeAnswer(HopState& hop, const HopProbe& probe);
  int RouteLength() const;

  IpAddress destination_;
  int max_hops_;
  std::vector<HopState> hops_;  // hop 1 at index 0, MaxHops of them
  int server_hop_ = 0;          // the lowest hop limit the server answered at; 0 not yet
  bool server_answered_once_ = false;
  int highest_answered_ = 0;
  std::map<IpAddress, std::string> names_;
};

}  // namespace zl
