// The route trace: a worker thread that walks the route hop by hop with rising TTL, reports
// each hop synchronously and the end asynchronously, and can be aborted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net_services.h"
#include "probe/echo_probe.h"

namespace zl {

inline constexpr uint16_t kTraceNoLookup = 0x0001;
inline constexpr uint16_t kTraceStop = 0x4000;
inline constexpr uint16_t kTraceAbort = 0x8000;

struct TraceRequest;
using HopReport = EchoResult;

// Where a trace reports. OnHop returns only when the window has handled the hop; PostEnd queues
// the end report and returns at once.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // Told on the thread that starts the trace, before its worker runs, so a sink knows of every
  // trace that may call it. False refuses the trace (a window that is closing): the worker then
  // never runs and StartTrace returns null.
  virtual bool OnTraceStart(const std::shared_ptr<TraceRequest>& /*request*/) { return true; }
  virtual void OnHop(const std::shared_ptr<TraceRequest>& request, const HopReport& hop) = 0;
  virtual void PostEnd(const std::shared_ptr<TraceRequest>& request, uint32_t end_code) = 0;
  // The worker's very last call, on its own thread, after PostEnd and after `finished` is set:
  // from here on it touches neither the sink nor anything the sink owns. A sink that goes away
  // waits for this call of every trace it admitted; a wait for `finished` is woken by it.
  virtual void OnTraceDone(const TraceRequest& /*request*/) {}
  // Waits on the calling thread until done() is true, serving hop reports meanwhile when called
  // on the thread that handles them.
  virtual void WaitServingWorkers(const std::function<bool()>& done) = 0;
};

// One trace, shared by the worker and the window that started it; it lives until both are done
// with it.
struct TraceRequest {
  TraceSink* owner = nullptr;
  std::string host;
  uint32_t first_ttl = 1;
  uint32_t max_hops = 20;
  uint32_t timeout_ms = 1500;
  std::atomic<uint16_t> flags{0};
  uint16_t retries = 3;
  uint8_t tos = 0;
  NetServices net{};
  std::atomic<bool> finished{false};  // set by the worker once its end report is queued
  // The TTL of the hop the worker probes now, or probed last once it is past the end; 0 before
  // the first. Never one past the hop the trace ends at.
  std::atomic<uint32_t> hop_at_work{0};
};

// Starts a trace; null when the host is empty or the thread cannot be made.
std::shared_ptr<TraceRequest> StartTrace(TraceSink* owner, const std::string& host,
                                         uint32_t first_ttl, uint32_t max_hops, uint8_t tos,
                                         uint32_t timeout_ms, uint32_t retries, uint32_t options,
                                         NetServices net);

// Sets the abort bit and waits until the worker has ended; returns at once for an ended trace.
// Takes its own reference: the wait may run handlers that drop the caller's.
void AbortTrace(std::shared_ptr<TraceRequest> request);

// The thread body (exposed for tests that run it on their own thread).
void TraceWorker(std::shared_ptr<TraceRequest> request);

}  // namespace zl
