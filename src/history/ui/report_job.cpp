#include "history/ui/report_job.h"

#include <QMetaObject>
#include <utility>

namespace zl {

ReportJob::~ReportJob() {
  if (worker_.joinable()) worker_.join();
}

bool ReportJob::Start(QObject* context, std::function<void()> work, std::function<void()> done) {
  if (busy_.exchange(true)) return false;
  // The last worker has posted its end and is ending, or has ended.
  if (worker_.joinable()) worker_.join();
  worker_ = std::jthread([this, context, work = std::move(work), done = std::move(done)] {
    work();
    // Posted: should the context go before it is delivered, its destructor discards it with the
    // context's other events.
    QMetaObject::invokeMethod(
        context,
        [this, done] {
          busy_.store(false);
          done();
        },
        Qt::QueuedConnection);
  });
  return true;
}

}  // namespace zl
