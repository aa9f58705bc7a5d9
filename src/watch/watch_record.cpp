#include "watch/watch_record.h"

#include <utility>

#include "platform/resolver.h"

namespace zl {

WatchRecord::WatchRecord(SampleSink* sink, std::string entry, std::string target)
    : sink_(sink), entry_(std::move(entry)), target_(std::move(target)) {}

void WatchRecord::Started(int64_t utc_ms, const IpAddress& local_address) {
  (void)local_address;
  if (sink_ == nullptr || running_) return;
  running_ = true;
  sink_->PollingStarted(utc_ms);
}

void WatchRecord::Stopped(int64_t utc_ms) {
  if (sink_ == nullptr || !running_) return;
  running_ = false;
  sink_->PollingStopped(utc_ms);
}

void WatchRecord::Probe(const HopProbe& probe, const std::string& name,
                        const IpAddress& hop_address) {
  if (sink_ == nullptr) return;
  RecordSample sample;
  sample.time_ms = probe.sent_ms;
  const IpAddress& who = probe.rtt_us ? probe.address : hop_address;
  sample.address = who.is_unspecified() ? std::string{} : AddressText(who);
  sample.host = !name.empty() ? name : sample.address;
  sample.hop = probe.hop;
  sample.entry = entry_;
  sample.target = target_;
  sample.rtt_us = probe.rtt_us;
  sample.status = probe.status;
  sink_->AddSample(std::move(sample));
}

void WatchRecord::RouteChanged(const WatchRouteChange& change) { (void)change; }

}  // namespace zl
