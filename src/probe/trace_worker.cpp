/*
 * Runs a route trace on a detached thread. StartTrace fills the shared request, lets the owner
 * admit it and releases the worker, which resolves the host, probes hop after hop and reports to
 * the owner. The request's flags carry both an abort from other threads and the worker's own stop,
 * and finished tells AbortTrace that the end report is queued.
 */
#include "probe/trace_worker.h"

#include <future>
#include <system_error>
#include <thread>

#include "platform/status_code.h"
#include "platform/thread_priority.h"

namespace zl {
namespace {

bool Has(const TraceRequest& r, uint16_t bit) { return (r.flags.load() & bit) != 0; }

}  // namespace

std::shared_ptr<TraceRequest> StartTrace(TraceSink* owner, const std::string& host,
                                         uint32_t first_ttl, uint32_t max_hops, uint8_t tos,
                                         uint32_t timeout_ms, uint32_t retries, uint32_t options,
                                         NetServices net) {
  if (host.empty()) return nullptr;
  auto request = std::make_shared<TraceRequest>();
  request->owner = owner;
  request->host = host;
  request->first_ttl = first_ttl & 0xFFFF;
  request->max_hops = max_hops;
  request->timeout_ms = timeout_ms;
  // Only the low 16 bits are kept, and the abort bit is cleared so that no trace starts out
  // aborted.
  request->flags = static_cast<uint16_t>(options & ~kTraceAbort);
  request->retries = static_cast<uint16_t>(retries);
  request->tos = tos;
  request->net = net;
  // The worker is made held, so the owner learns of the trace before anything of it runs, and
  // a trace the owner refuses never runs at all.
  std::promise<bool> admitted;
  try {
    std::thread([request, go = admitted.get_future()]() mutable {
      if (!go.get()) return;
      LowerThreadPriority();
      TraceWorker(std::move(request));
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  const bool accepted = owner->OnTraceStart(request);
  admitted.set_value(accepted);
  return accepted ? request : nullptr;
}

void AbortTrace(std::shared_ptr<TraceRequest> request) {
  if (!request) return;
  request->flags.fetch_or(kTraceAbort);
  // finished is set before OnTraceDone, so the worker may still make that one call after this
  // returns.
  request->owner->WaitServingWorkers([&request] { return request->finished.load(); });
}

void TraceWorker(std::shared_ptr<TraceRequest> request) {
  TraceRequest& r = *request;
  uint32_t ttl = r.first_ttl;
  uint32_t end_code = 0;
  IpAddress destination;
  std::unique_ptr<EchoHandle> echo;
  if (const ResolveFailure failure =
          ResolveHost(*r.net.resolver, r.host, r.net.Family(), &destination);
      failure != ResolveFailure::kNone) {
    end_code = ResolveFailureStatus(failure);
  } else if (!(echo = r.net.echo->Open())) {
    end_code = kStIcmpFailure;
  } else {
    // A hand-edited retry count of 0 still sends one echo per hop.
    const uint32_t attempts = r.retries == 0 ? 1 : r.retries;
    HopReport hop;
    do {
      r.hop_at_work.store(ttl);
      EchoReply reply;
      int answers = 0;
      for (uint32_t attempt = 0; attempt < attempts; ++attempt) {
        if (Has(r, kTraceAbort)) break;
        reply = EchoReply{};
        EchoOptions opt;
        opt.destination = destination;
        opt.data_size = 0;
        opt.ttl = static_cast<uint8_t>(ttl & 0xFF);
        opt.tos = r.tos;
        opt.timeout_ms = r.timeout_ms;
        answers = echo->SendEcho(opt, &reply);
        // Only a time-out is worth another attempt; an answer or any other status settles the hop.
        if (answers > 0 || reply.status != kIpReqTimedOut) break;
      }
      if (answers == 0) {
        uint32_t status = reply.status;
        // Status 0 counts as the destination reached further down, so a hop without answers must
        // not keep it.
        if (status == 0) status = kIpReqTimedOut;  // aborted before the first attempt
        reply = EchoReply{};
        reply.status = status;
        // A hop that never answered shows the "nobody" of the trace's own family.
        if (!destination.is_v4()) reply.address = IpAddress::FromV6({});
      }
      hop = HopReport{};
      hop.address = reply.address;
      hop.status = reply.status;
      hop.rtt_ms = reply.rtt_ms;
      hop.rtt_us = reply.rtt_us;
      hop.hop = static_cast<uint16_t>(ttl);
      hop.has_name = true;
      if (!hop.address.is_unspecified() && !Has(r, kTraceNoLookup))
        hop.host_name = ReverseName(*r.net.resolver, hop.address);
      // Time-outs and expired TTLs let the walk go on; any other failure ends it, and its status
      // becomes the end code instead of a row.
      if (hop.status != 0 && hop.status != kIpReqTimedOut && hop.status != kIpTtlExpiredTransit &&
          hop.status != kIpTtlExpiredReassem)
        r.flags.fetch_or(kTraceStop);
      if (!Has(r, kTraceStop) && !Has(r, kTraceAbort)) r.owner->OnHop(request, hop);
      ++ttl;
    } while (ttl <= r.max_hops && hop.status != 0 && !Has(r, kTraceStop) && !Has(r, kTraceAbort));
    if (Has(r, kTraceStop)) {
      end_code = hop.status;
    } else if (hop.status != 0 && ttl > r.max_hops) {
      // ttl was already raised: with max_hops 20 it is 21 after hop 20. If hop 20 is the
      // destination, its status 0 leaves the end code 0.
      end_code = kStMaxHopsExceeded;
    }
    // Comes last so that an abort overrides whatever the last hop left.
    if (Has(r, kTraceAbort)) end_code = kStTraceAborted;
  }
  echo.reset();
  TraceSink* owner = r.owner;
  // The order matters: whoever sees finished can count on the end report being queued, and
  // OnTraceDone ends all use of the owner.
  owner->PostEnd(request, end_code);
  r.finished = true;
  owner->OnTraceDone(r);
}

}  // namespace zl
