// Which probes of a route watch's round go to the record: the route up to the server, no
// further. A round that does not yet know where the server stands probes every hop limit up to
// MaxHops, and the server answers each one from its own hop up; those echoes are the server's
// again, not hops of the route, and a record that kept them would show a route of MaxHops with
// no loss past the server's hop. A round is judged once it has settled (every probe answered or
// timed out), so that the server's answer at any hop limit of the round is known.
#pragma once

#include <vector>

#include "platform/ip_address.h"
#include "watch/route_round.h"

namespace zl {

// A probe that ended, with the address of the hop's series it belongs to (for a lost probe the
// hop's last answering address; unspecified: none yet).
struct EndedProbe {
  HopProbe probe;
  IpAddress hop_address;
};

class RoundRecording {
 public:
  explicit RoundRecording(IpAddress destination) : destination_(destination) {}

  // The ended probes of a settled round that belong to the route, in the order given.
  // `known_server_hop` is the lowest hop limit the server is known to answer at from the rounds
  // seen so far (0: not known). The route ends at the lowest hop limit the server answered at in this
  // round or the known one, whichever is smaller; with neither, one past the farthest hop that
  // ever answered (as far as the route is known to go, and its first silent hop).
  std::vector<EndedProbe> RouteOf(std::vector<EndedProbe> ended, int known_server_hop);

 private:
  IpAddress destination_;
  // The farthest hop any router answered at while the server's hop was unknown.
  int farthest_answered_ = 0;
};

}  // namespace zl
