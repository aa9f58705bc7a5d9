// One piece of work at a time off the window's thread, its end told on the window's thread: the
// Latency History gathers the support desk's report this way, since a day of a thirty-hop route
// takes longer to read than the window may stand still. A window that closes first waits for the
// work to end (the report's read is bounded by its span) and is told nothing.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

namespace zl {

class ReportJob {
 public:
  ReportJob() = default;
  ReportJob(const ReportJob&) = delete;
  ReportJob& operator=(const ReportJob&) = delete;
  ~ReportJob();

  // Runs `work` on a thread of its own, then `done` on `context`'s thread, which must outlive
  // this job. False (and nothing runs) while earlier work is still under way.
  bool Start(QObject* context, std::function<void()> work, std::function<void()> done);
  // From Start until `done` has been called.
  bool Busy() const { return busy_.load(); }

 private:
  std::atomic<bool> busy_{false};
  std::jthread worker_;
};

}  // namespace zl
