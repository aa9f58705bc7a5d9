// Where the Link Test's own trace reports: each hop becomes a row of the test's rows, and the
// end's status text and the Traceroute button's picture go to the test's observer. Every call
// is a step inside the observer's RunOnWindowThread, so a trace that ends at once is handled
// after the step that started it. It admits the traces it is given and, as it goes, aborts
// those still running and waits for each one's last call.
#pragma once

#include <memory>
#include <stop_token>

#include "core/result_list.h"
#include "linktest/link_test_observer.h"
#include "probe/trace_gate.h"
#include "probe/trace_worker.h"

namespace zl {

class LinkTestTrace : public TraceSink {
 public:
  // A hop reported once `stop` is requested is not listed and aborts its trace: the test is on
  // its way out.
  LinkTestTrace(LinkTestObserver& observer, ResultList& rows, std::stop_token stop)
      : observer_(observer), rows_(rows), stop_(std::move(stop)) {}
  ~LinkTestTrace() override;
  LinkTestTrace(const LinkTestTrace&) = delete;
  LinkTestTrace& operator=(const LinkTestTrace&) = delete;

  bool OnTraceStart(const std::shared_ptr<TraceRequest>& request) override;
  void OnHop(const std::shared_ptr<TraceRequest>& request, const HopReport& hop) override;
  void PostEnd(const std::shared_ptr<TraceRequest>& request, uint32_t end_code) override;
  void OnTraceDone(const TraceRequest& request) override;
  void WaitServingWorkers(const std::function<bool()>& done) override;

 private:
  LinkTestObserver& observer_;
  ResultList& rows_;
  std::stop_token stop_;
  TraceGate traces_;
};

}  // namespace zl
