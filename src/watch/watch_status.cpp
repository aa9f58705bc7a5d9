/*
 * Turns the states of a watch and its hops into text for people, and tells which watch states are
 * an end. The functions keep no state.
 */
#include "watch/watch_status.h"

namespace zl {

std::string WatchStatusText(WatchStatus status) {
  switch (status) {
    case WatchStatus::kStarting:
      return "Starting the watch";
    case WatchStatus::kRunning:
      return "Watching the route";
    case WatchStatus::kHostUnresolved:
      return "The host's name could not be found";
    case WatchStatus::kNoEchoService:
      return "No ICMP socket could be opened";
    case WatchStatus::kServerUnreached:
      return "The route does not reach the server: the last hops do not answer";
    case WatchStatus::kServerSilent:
      return "The server has stopped answering";
    case WatchStatus::kNetworkDown:
      return "The network cannot be reached from this computer";
    case WatchStatus::kClockJump:
      return "The clock jumped (suspend and resume?): the gap is left out";
    case WatchStatus::kStopped:
      return "The watch has stopped";
  }
  // Reached only by a value outside the enum. The switch has no default, so compilers can warn
  // when a new enumerator lacks its text.
  return {};
}

std::string HopStatusText(HopStatus status) {
  switch (status) {
    case HopStatus::kWaiting:
      return "waiting";
    case HopStatus::kAnswering:
      return "answering";
    case HopStatus::kSilent:
      return "silent";
    case HopStatus::kRateLimiting:
      return "rate-limiting its answers";
    case HopStatus::kUnreachable:
      return "says unreachable";
    case HopStatus::kServer:
      return "server";
  }
  return {};
}

// An outage is not an end: kServerUnreached, kServerSilent, kNetworkDown and kClockJump give
// false. A new status counts as not final until it is added here.
bool IsFinalStatus(WatchStatus status) {
  return status == WatchStatus::kHostUnresolved || status == WatchStatus::kNoEchoService ||
         status == WatchStatus::kStopped;
}

}  // namespace zl
