// What a route watch tells whoever shows it (the route window, the terminal's table). Every call
// comes on the watch's own thread, never the caller's: an implementation hands the values on to
// its own thread (a queued call to the window's) and returns at once, for the next round is
// waiting. A call never overlaps another of the same watch.
#pragma once

#include "watch/route_round.h"
#include "watch/route_snapshot.h"
#include "watch/watch_status.h"

namespace zl {

class RouteObserver {
 public:
  virtual ~RouteObserver() = default;
  // The watch's state changed (started, the server stopped answering, the clock jumped, ...).
  virtual void OnStatus(WatchStatus status) { (void)status; }
  // A round has ended: every probe of it, then the route's figures after it.
  virtual void OnRound(const RouteRound& round) { (void)round; }
  virtual void OnSnapshot(const RouteSnapshot& snapshot) { (void)snapshot; }
  // A hop's answering address changed (also recorded).
  virtual void OnRouteChange(const WatchRouteChange& change) { (void)change; }
  // The watch's thread is ending: the last snapshot, its final state. Nothing is called after.
  virtual void OnStopped(const RouteSnapshot& last) { (void)last; }
};

}  // namespace zl
