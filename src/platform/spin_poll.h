// A poll() that looks without sleeping for a few tens of microseconds before it sleeps, for the
// probe helper and its client: each echo through the helper hands over between two processes
// twice, and on an idle machine a sleeping process is woken on a core in a deep sleep state,
// which costs more than the echo itself. The look is bounded, so a process with nothing coming
// spends at most the window once per wait, then sleeps as poll() sleeps.
#pragma once

#include <poll.h>

#include <cstdint>

namespace zl {

// How long the probe helper and its client look before they sleep: longer than a handover
// between the two on cores that are awake (a few microseconds), and than an echo to a
// neighbouring router, short enough that a wait after which nothing comes costs little.
inline constexpr int64_t kHelperSpinUs = 50;

// As poll(fds, count, timeout_ms), after up to `spin_us` (never more than the timeout) of
// looks that do not sleep, each giving the core to any other process that waits for it.
int SpinPoll(pollfd* fds, nfds_t count, int timeout_ms, int64_t spin_us);

}  // namespace zl
