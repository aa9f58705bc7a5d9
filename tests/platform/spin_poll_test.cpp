// SpinPoll: the look without sleeping before a poll() changes nothing of what poll() says, and
// once the look is over the wait is poll()'s own: it sleeps, and a line written later ends it.
#include "platform/spin_poll.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/scoped_socket.h"
#include "support/poll_sleep.h"
#include "support/wait.h"

namespace zl {
namespace {

struct Pair {
  Pair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      a = ScopedSocket(fds[0]);
      b = ScopedSocket(fds[1]);
    }
  }
  ScopedSocket a, b;
};

TEST(SpinPollTest, SaysWhatPollSays) {
  struct Case {
    const char* what;
    bool written;
    bool closed;
    int timeout_ms;
    int64_t spin_us;
    int ready;
    short revents;
  };
  const Case cases[] = {
      {"waiting before the call", true, false, -1, kHelperSpinUs, 1, POLLIN},
      {"waiting, no look", true, false, -1, 0, 1, POLLIN},
      {"peer gone", false, true, -1, kHelperSpinUs, 1, POLLIN | POLLHUP},
      {"nothing, no time", false, false, 0, kHelperSpinUs, 0, 0},
      // A time-out shorter than the look ends the look too.
      {"nothing, a look longer than the time-out", false, false, 1, 5000, 0, 0},
      {"nothing, a look shorter than the time-out", false, false, 5, kHelperSpinUs, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pair;
    ASSERT_TRUE(pair.a.valid());
    if (c.written) {
      ASSERT_EQ(write(pair.b.get(), "x", 1), 1);
    }
    if (c.closed) pair.b = ScopedSocket();
    pollfd p{pair.a.get(), POLLIN, 0};
    EXPECT_EQ(SpinPoll(&p, 1, c.timeout_ms, c.spin_us), c.ready);
    EXPECT_EQ(p.revents, c.revents);
  }
}

TEST(SpinPollTest, AfterItsLookItSleepsUntilALineComes) {
  Pair pair;
  ASSERT_TRUE(pair.a.valid());
  std::atomic<pid_t> tid{0};
  std::atomic<int> ready{-2};
  std::thread waiter([&] {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    pollfd p{pair.a.get(), POLLIN, 0};
    ready = SpinPoll(&p, 1, -1, kHelperSpinUs);
  });
  ASSERT_TRUE(test::Until([&] { return tid.load() != 0; }));
  const std::string task = "/proc/self/task/" + std::to_string(tid.load());
  const bool slept = test::Until([&] { return test::SleepsInPollWithoutTimeOut(task); });
  ASSERT_EQ(write(pair.b.get(), "x", 1), 1);  // ends the wait either way
  waiter.join();
  EXPECT_TRUE(slept) << "the wait never went to sleep";
  EXPECT_EQ(ready.load(), 1);
}

}  // namespace
}  // namespace zl
