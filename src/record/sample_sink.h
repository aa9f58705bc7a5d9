// Where the polling engine, the route watch and the Link Test hand what they measured, for the
// record. Every call
// returns at once, whatever the disk does: an implementation queues and writes elsewhere.
#pragma once

#include <cstdint>

#include "record/record_types.h"

namespace zl {

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  virtual void AddSample(RecordSample sample) = 0;
  // Polling turned on or off at time_ms (UTC): the record draws a gap where it was off.
  virtual void PollingStarted(int64_t time_ms) = 0;
  virtual void PollingStopped(int64_t time_ms) = 0;
  virtual void AddLinkTest(LinkTestEntry entry) = 0;
  // A span of source began or ended at time_ms: the route watch's spans (and polling's, where
  // it names what it polls); a span is known by its kind, entry and target. A sink that keeps
  // no spans of its own, or no record, lets them go.
  virtual void SpanStarted(int64_t /*time_ms*/, SpanSource /*source*/) {}
  virtual void SpanStopped(int64_t /*time_ms*/, SpanSource /*source*/) {}
  // A watched route changed; a sink that keeps no record lets it go.
  virtual void AddRouteChange(RouteChange /*change*/) {}
};

// Milliseconds since 1970, UTC, from the system's clock: the time a sample is stamped with.
int64_t UtcNowMs();

}  // namespace zl
