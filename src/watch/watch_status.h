// What a route watch and each of its hops are doing, as numbers: the watch decides by these, and
// the texts people read are made from them (WatchStatusText, HopStatusText), never compared.
#pragma once

#include <string>

namespace zl {

enum class WatchStatus {
  kStarting,         // looking the host up, no round sent yet
  kRunning,          // rounds going out, the server answering
  kHostUnresolved,   // the host's name has no address (the watch ends)
  kNoEchoService,    // no ICMP socket could be opened (the watch ends)
  kServerUnreached,  // the rounds so far never reached the server: the last hops are silent
  kServerSilent,     // the server answered earlier and has stopped (the hops before it go on)
  kNetworkDown,      // the echoes cannot leave this machine (no route, network down)
  kClockJump,        // the clock jumped (a suspend and resume): the gap is not data
  kStopped,          // stopped by its owner
};

enum class HopStatus {
  kWaiting,       // no probe of this hop has finished yet
  kAnswering,     // the hop's last probe was answered
  kSilent,        // the hop's last probes all went unanswered
  kRateLimiting,  // the hop loses probes but the hops after it do not: its own answers, not the
                  // route
  kUnreachable,   // the hop said the destination cannot be reached
  kServer,        // the server itself, answering
};

// "Watching", "Host not found", ...: a sentence for a status line.
std::string WatchStatusText(WatchStatus status);
// "answering", "silent", "rate-limiting its answers", ...: a hop's state for a table.
std::string HopStatusText(HopStatus status);

// Whether the watch has ended by itself in this status (it sends no more rounds).
bool IsFinalStatus(WatchStatus status);

}  // namespace zl
