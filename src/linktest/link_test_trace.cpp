#include "linktest/link_test_trace.h"

#include "core/command_ids.h"
#include "probe/probe_command.h"
#include "probe/result_row.h"

namespace zl {

LinkTestTrace::~LinkTestTrace() {
  traces_.CloseAndAbort();
  traces_.WaitIdle();
}

bool LinkTestTrace::OnTraceStart(const std::shared_ptr<TraceRequest>& request) {
  return traces_.Admit(request);
}

void LinkTestTrace::OnHop(const std::shared_ptr<TraceRequest>& request, const HopReport& hop) {
  // A hop that comes after the stop is not listed, and the trace goes no further: it ends as
  // aborted, whether or not the test's own abort has reached it yet.
  if (stop_.stop_requested()) {
    request->flags.fetch_or(kTraceAbort);
    return;
  }
  observer_.RunOnWindowThread([&] { rows_.AppendRow(HopRow(hop)); });
  traces_.Notify();
}

void LinkTestTrace::PostEnd(const std::shared_ptr<TraceRequest>&, uint32_t end_code) {
  // Handled before the trace counts as finished: the test reads its rows after that.
  observer_.RunOnWindowThread([&] {
    observer_.SetStatusText(TraceEndText(end_code));
    observer_.SetToolbarButtonImage(CommandId::kTraceroute, kImgTraceroute);
  });
  traces_.Notify();
}

void LinkTestTrace::OnTraceDone(const TraceRequest& request) { traces_.Done(request); }

void LinkTestTrace::WaitServingWorkers(const std::function<bool()>& done) { traces_.Wait(done); }

}  // namespace zl
