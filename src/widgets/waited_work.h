// Work that blocks on the network (a name lookup, a connect, an echo's wait), run on a thread of
// its own while the window's thread waits for it. The wait keeps painting, answering the window
// system and assistive technology, and serving the workers' queued calls, but takes no user
// input: the command still runs to its end before the next one starts, and the window never
// stops answering. Any handler can run during the wait (a close of the window among them), so a
// caller holds nothing across it that a handler may reset.
#pragma once

#include <functional>

#include "platform/stop_signal.h"

namespace zl {

// Runs work(stop) on a thread of its own and returns when it has ended. The work reaches the
// window only through blocking queued calls (the window port's), which the wait serves. Where no
// thread can be had, the work runs on the calling thread.
void RunWaitedWork(const std::function<void(const StopSignal& stop)>& work);

// Raises the stop of every work the window's thread is waiting for; each still runs to its end,
// which its stop makes prompt. For the window closing.
void StopWaitedWork();

}  // namespace zl
