// The route watch the window runs: the engine (RouteWatch) on this machine's echo service and
// resolver, recording into the window's record, under the one-watch-per-user lock, whose
// requests to show the watch it hands on.
#pragma once

#include <functional>
#include <memory>

#include "platform/net_services.h"
#include "record/sample_sink.h"
#include "watch/ui/watch_session.h"

namespace zl {

// record: the window's record as it is when a watch starts (null: none); the run keeps it while
// it writes to it. lock_folder: where the lock lies (WatchLockFolder() unless a test says).
WatchRunFactory RouteWatchRuns(NetServices net, std::function<std::shared_ptr<SampleSink>()> record,
                               std::function<std::string()> lock_folder = {});

}  // namespace zl
