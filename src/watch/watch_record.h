// What a route watch hands the record: each probe as a sample of the watch's own series (one
// per hop and answering address), when the watch ran, and its route changes. Every call returns
// at once (the record's sink queues); a record that cannot be written pauses the record, never
// the watch.
#pragma once

#include <cstdint>
#include <string>

#include "record/sample_sink.h"
#include "watch/route_round.h"

namespace zl {

class WatchRecord {
 public:
  // sink may be null: nothing is recorded. entry is what the drop-down named (may be empty);
  // target the host as given.
  WatchRecord(SampleSink* sink, std::string entry, std::string target);

  void Started(int64_t utc_ms, const IpAddress& local_address);
  void Stopped(int64_t utc_ms);
  // A probe that ended; `name` the hop's reverse name when known (else its address stands).
  // `hop_address` is the hop's last answering address, for a lost probe (unspecified: none yet).
  void Probe(const HopProbe& probe, const std::string& name, const IpAddress& hop_address);
  void RouteChanged(const WatchRouteChange& change);

 private:
  SpanSource Source() const;

  SampleSink* sink_;
  std::string entry_, target_;
  std::string local_address_;  // of the span under way
  bool running_ = false;
};

}  // namespace zl
