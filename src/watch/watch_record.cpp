/*
 * Turns what a route watch sees into samples, route changes and span marks for a sink; with a null
 * sink each call does nothing. Started and Stopped bracket a span through running_, so repeating
 * either has no effect. Probe and RouteChanged do not look at running_ and pass their data on
 * outside a span too.
 */
#include "watch/watch_record.h"

#include <utility>

#include "platform/resolver.h"

namespace zl {

WatchRecord::WatchRecord(SampleSink* sink, std::string entry, std::string target)
    : sink_(sink), entry_(std::move(entry)), target_(std::move(target)) {}

SpanSource WatchRecord::Source() const {
  SpanSource source;
  source.kind = SeriesKind::kWatch;
  source.entry = entry_;
  source.target = target_;
  source.local_address = local_address_;
  return source;
}

void WatchRecord::Started(int64_t utc_ms, const IpAddress& local_address) {
  if (sink_ == nullptr || running_) return;
  running_ = true;
  // Set before Source() copies it into the span. Stopped leaves it as it is, so both ends of a
  // span carry the same address.
  local_address_ = local_address.is_unspecified() ? std::string{} : AddressText(local_address);
  sink_->SpanStarted(utc_ms, Source());
}

void WatchRecord::Stopped(int64_t utc_ms) {
  if (sink_ == nullptr || !running_) return;
  running_ = false;
  sink_->SpanStopped(utc_ms, Source());
}

void WatchRecord::Probe(const HopProbe& probe, const std::string& name,
                        const IpAddress& hop_address) {
  if (sink_ == nullptr) return;
  RecordSample sample;
  sample.time_ms = probe.sent_ms;
  // A probe without a round trip time is filed under hop_address. If that is unspecified, the
  // address stays empty, and so does the host unless a name is known.
  const IpAddress& who = probe.rtt_us ? probe.address : hop_address;
  sample.address = who.is_unspecified() ? std::string{} : AddressText(who);
  sample.host = !name.empty() ? name : sample.address;
  sample.hop = probe.hop;
  sample.entry = entry_;
  sample.target = target_;
  sample.rtt_us = probe.rtt_us;
  sample.status = probe.status;
  sample.kind = SeriesKind::kWatch;
  sink_->AddSample(std::move(sample));
}

void WatchRecord::RouteChanged(const WatchRouteChange& change) {
  if (sink_ == nullptr) return;
  RouteChange entry;
  entry.time_ms = change.time_ms;
  entry.entry = entry_;
  entry.target = target_;
  entry.hop = change.hop;
  entry.old_address = change.old_address.is_unspecified() ? "" : AddressText(change.old_address);
  entry.new_address = change.new_address.is_unspecified() ? "" : AddressText(change.new_address);
  sink_->AddRouteChange(std::move(entry));
}

}  // namespace zl
