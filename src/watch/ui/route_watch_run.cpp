#include "watch/ui/route_watch_run.h"

#include <string>

#include "watch/route_watch.h"
#include "watch/watch_lock.h"

namespace zl {
namespace {

class RouteWatchRun : public WatchRun {
 public:
  RouteWatchRun(std::unique_ptr<WatchLock> lock, std::shared_ptr<SampleSink> record,
                std::unique_ptr<RouteWatch> watch)
      : lock_(std::move(lock)), record_(std::move(record)), watch_(std::move(watch)) {}
  ~RouteWatchRun() override {
    // The engine's thread ends first (its last call made), then the record it wrote to may go,
    // and the lock last, so that no second watch starts while this one still writes.
    watch_->Stop();
    watch_.reset();
    record_.reset();
    lock_.reset();
  }

 private:
  std::unique_ptr<WatchLock> lock_;
  std::shared_ptr<SampleSink> record_;
  std::unique_ptr<RouteWatch> watch_;
};

}  // namespace

WatchRunFactory RouteWatchRuns(NetServices net, std::function<std::shared_ptr<SampleSink>()> record,
                               std::function<std::string()> lock_folder) {
  return [net, record = std::move(record), lock_folder = std::move(lock_folder)](
             const WatchRunRequest& request, std::string* refusal) -> std::unique_ptr<WatchRun> {
    const std::string folder = lock_folder ? lock_folder() : WatchLockFolder();
    WatchLock::Holder holder;
    std::unique_ptr<WatchLock> lock = WatchLock::Take(folder, true, &holder);
    if (!lock) {
      if (holder.pid == 0)
        *refusal = "The route watch cannot start: its lock cannot be made in " + folder + ".";
      else
        *refusal = "Another route watch of yours runs (process " + std::to_string(holder.pid) +
                   (holder.shown ? "); it was asked to show itself." : ").");
      return nullptr;
    }
    lock->AnswerShowRequests(request.show);
    std::shared_ptr<SampleSink> sink = record ? record() : nullptr;
    RouteWatchParts parts;
    parts.echo = net.echo;
    parts.resolver = net.resolver;
    parts.record = sink.get();
    parts.observer = request.observer;
    WatchOptions options = request.options;
    // The family the settings prefer as the watch starts, as for a ping or a trace.
    options.family = net.Family();
    auto watch = std::make_unique<RouteWatch>(options, parts);
    watch->Start();
    return std::make_unique<RouteWatchRun>(std::move(lock), std::move(sink), std::move(watch));
  };
}

}  // namespace zl
