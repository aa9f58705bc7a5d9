/*
 * Cuts a round's ended probes down to the hops of the route, remembering the farthest answering
 * hop between calls while the server's own hop is unknown.
 */
#include "watch/round_recording.h"

#include <algorithm>

#include "platform/status_code.h"

namespace zl {

std::vector<EndedProbe> RoundRecording::RouteOf(std::vector<EndedProbe> ended,
                                                int known_server_hop) {
  int server_hop = known_server_hop;
  int farthest = 0;
  for (const EndedProbe& e : ended) {
    const HopProbe& p = e.probe;
    if (!p.rtt_us) continue;
    if (p.address == destination_ && p.status == kIpSuccess) {
      if (server_hop == 0 || p.hop < server_hop) server_hop = p.hop;
    } else {
      farthest = std::max(farthest, p.hop);
    }
  }
  int end = 0;
  if (server_hop != 0) {
    end = server_hop;
    farthest_answered_ = 0;
  } else {
    farthest_answered_ = std::max(farthest_answered_, farthest);
    // Keeps one hop past the farthest answer: with hop 7 the farthest, silent hop 8 stays and 9
    // onwards goes.
    end = farthest_answered_ + 1;
  }
  std::erase_if(ended, [end](const EndedProbe& e) { return e.probe.hop > end; });
  return ended;
}

}  // namespace zl
