#include "platform/echo_service.h"

namespace zl {

// A service that keeps one echo in flight at a time (a scripted fake, say) is still a correct
// asynchronous side: each echo ends before the next is posted.
void EchoHandle::PostEcho(uint64_t token, const EchoOptions& options) {
  FinishedEcho done;
  done.token = token;
  EchoOptions blocking = options;
  blocking.stop_fd = -1;
  done.answers = SendEcho(blocking, &done.reply);
  finished_.push_back(done);
}

bool EchoHandle::NextFinished(uint32_t, int, FinishedEcho* done) {
  if (finished_.empty()) return false;
  *done = finished_.front();
  finished_.pop_front();
  return true;
}

size_t EchoHandle::Outstanding() const { return finished_.size(); }

}  // namespace zl
