// The main window keeps answering while a command waits on the network: a timer on the window's
// thread keeps ticking through a Ping of a silent host, a Who Is against a server that never
// takes the connection, a DNS lookup and a server list download, each under the wait cursor and
// with its status texts; and a close in the middle of such a wait ends it at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "core/endpoints.h"
#include "gui/window_fixture.h"
#include "hostinfo/fake_whois_server.h"
#include "hostinfo/whois_status_text.h"
#include "platform/socket_error.h"
#include "platform/status_code.h"
#include "probe/probe_command.h"
#include "support/fakes.h"

namespace zl {
namespace {

using namespace std::chrono_literals;
using test::Ip;

// What the issue asks of a window that answers: no stretch without an event served longer
// than this.
constexpr qint64 kLongestGapMs = 100;

// How long the calling thread has waited, ready to run, for a CPU that other programs held
// (the kernel's run-queue delay, in milliseconds); 0 where the kernel does not keep it. A gap
// the window's thread spent in that queue is the machine's load, not a wait of ours: the window
// was not blocked, only not scheduled.
qint64 RunQueueWaitMs() {
  std::ifstream stat("/proc/thread-self/schedstat");
  unsigned long long on_cpu = 0, waiting = 0;
  if (!(stat >> on_cpu >> waiting)) return 0;
  return static_cast<qint64>(waiting / 1'000'000);
}

// A resolver whose forward lookups of one name take their time, as a slow name server's do.
class SlowResolver : public test::FakeResolver {
 public:
  bool GetHostByName(const std::string& name, HostLookup* out) const override {
    if (name == slow_name) std::this_thread::sleep_for(delay);
    return FakeResolver::GetHostByName(name, out);
  }
  std::string slow_name;
  std::chrono::milliseconds delay{0};
};

class WindowAnswersTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    slow_resolver.AddHost("silent.example", "silent.example", {"203.0.113.5"});
    slow_resolver.AddHost("www.example.com", "www.example.com", {"203.0.113.7"});
    slow_resolver.AddHost(kWhoisServerHost, kWhoisServerHost, {"127.0.0.1"});
    options.net = NetServices{&slow_resolver, &echo};
    echo.SetScript([](const EchoOptions& o) { return test::SilentHost(o); });
  }

  MainWindow& Open(uint16_t whois_port, std::chrono::milliseconds whois_connect_limit) {
    options.whois.port = whois_port;
    options.whois.connect_limit = whois_connect_limit;
    Start();
    window->Command(kCmdAdvanced);
    window->show();
    return *window;
  }

  // Runs command while a 10 ms timer ticks on the window's thread; records the longest gap
  // between ticks (the stretch from the command's start to the first tick counts too) less the
  // time the thread only waited for a CPU, whether every tick saw the wait cursor, and the
  // status texts seen.
  struct Watched {
    qint64 longest_gap_ms = 0;
    int ticks = 0;
    bool wait_cursor_throughout = true;
    std::vector<std::string> statuses;
    qint64 took_ms = 0;
  };
  Watched RunWatched(const std::function<void()>& command,
                     const std::function<void(int tick)>& on_tick = {}) {
    Watched seen;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 queued_at_last = RunQueueWaitMs();
    auto gap_until = [&](qint64 now) {
      const qint64 queued = RunQueueWaitMs();
      const qint64 gap = (now - last) - (queued - queued_at_last);
      queued_at_last = queued;
      return gap;
    };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      seen.longest_gap_ms = std::max(seen.longest_gap_ms, gap_until(now));
      last = now;
      ++seen.ticks;
      const QCursor* cursor = QApplication::overrideCursor();
      if (cursor == nullptr || cursor->shape() != Qt::WaitCursor)
        seen.wait_cursor_throughout = false;
      const std::string status = window->StatusText().toStdString();
      if (seen.statuses.empty() || seen.statuses.back() != status) seen.statuses.push_back(status);
      if (on_tick) on_tick(seen.ticks);
    });
    ticker.start(10);
    clock.start();
    command();
    seen.took_ms = clock.elapsed();
    // The last stretch, from the last tick to the command's end.
    seen.longest_gap_ms = std::max(seen.longest_gap_ms, gap_until(seen.took_ms));
    ticker.stop();
    return seen;
  }

  SlowResolver slow_resolver;
};

TEST_F(WindowAnswersTest, PingOfASilentHostKeepsTheWindowAnswering) {
  Open(test::ClosedLoopbackPort(), 1s);
  window->Settings().Set(kMaxTimeout, 300);
  window->Settings().Set(kPingRetries, 2);
  window->HostDropDown()->setEditText("silent.example");
  const Watched seen = RunWatched([&] { window->Command(kCmdPing); });
  EXPECT_GE(seen.took_ms, 600);  // both attempts were waited out
  EXPECT_LE(seen.longest_gap_ms, kLongestGapMs);
  EXPECT_GT(seen.ticks, 10);
  EXPECT_TRUE(seen.wait_cursor_throughout);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(echo.Sent().size(), 2u);
  // The worker shows it, so a first tick may still see the status from before.
  EXPECT_NE(std::find(seen.statuses.begin(), seen.statuses.end(), "Pinging ..."),
            seen.statuses.end());
  EXPECT_EQ(window->StatusText().toStdString(), StatusDisplayText(kIpReqTimedOut));
}

TEST_F(WindowAnswersTest, WhoIsAgainstAServerThatNeverTakesTheConnection) {
  test::BlackholedLoopbackListener blackhole;
  ASSERT_TRUE(blackhole.ready());
  Open(blackhole.port(), 600ms);
  window->HostDropDown()->setEditText("www.example.com");
  const Watched seen = RunWatched([&] { window->Command(kCmdWhoIs); });
  EXPECT_GE(seen.took_ms, 600);
  EXPECT_LE(seen.longest_gap_ms, kLongestGapMs);
  EXPECT_TRUE(seen.wait_cursor_throughout);
  ASSERT_FALSE(seen.statuses.empty());
  EXPECT_EQ(seen.statuses.front(), GettingInformationText("www.example.com"));
  EXPECT_EQ(window->StatusText().toStdString(), WhoisFailureText(kWsaTimedOut));
}

TEST_F(WindowAnswersTest, DnsLookupAndServerListWaitAnswering) {
  Open(test::ClosedLoopbackPort(), 1s);
  slow_resolver.delay = 400ms;
  slow_resolver.slow_name = "silent.example";
  window->HostDropDown()->setEditText("silent.example");
  Watched seen = RunWatched([&] { window->Command(kCmdDnsLookup); });
  EXPECT_GE(seen.took_ms, 400);
  EXPECT_LE(seen.longest_gap_ms, kLongestGapMs);
  EXPECT_TRUE(seen.wait_cursor_throughout);
  EXPECT_EQ(window->StatusText(), "DNS lookup successful");
  ASSERT_EQ(window->ResultTree()->topLevelItemCount(), 1);

  // The list service's name takes as long to look up, and then is not found.
  slow_resolver.slow_name = kListServerHost;
  seen = RunWatched([&] { window->Command(kCmdUpdateServerList); });
  EXPECT_GE(seen.took_ms, 400);
  EXPECT_LE(seen.longest_gap_ms, kLongestGapMs);
  EXPECT_TRUE(seen.wait_cursor_throughout);
  EXPECT_EQ(window->StatusText(), "Failed hostname lookup...");
}

// A close served inside the wait ends the command at once: the ping's echo in flight and its
// attempts after it, and the Who Is's connect, are broken off rather than waited out.
TEST_F(WindowAnswersTest, CloseDuringTheWaitEndsItAtOnce) {
  struct Case {
    const char* name;
    int command;
  };
  test::BlackholedLoopbackListener blackhole;
  ASSERT_TRUE(blackhole.ready());
  for (const Case& c : {Case{"ping", kCmdPing}, Case{"who is", kCmdWhoIs}}) {
    SCOPED_TRACE(c.name);
    Open(blackhole.port(), 20s);
    window->Settings().Set(kMaxTimeout, 20000);
    window->Settings().Set(kPingRetries, 3);
    window->HostDropDown()->setEditText("www.example.com");
    bool closed = false;
    // Some 200 ms into the wait; for the ping, once its first echo is out.
    const Watched seen = RunWatched([&] { window->Command(c.command); },
                                    [&](int tick) {
                                      if (closed || tick < 20) return;
                                      if (c.command == kCmdPing && echo.Sent().empty()) return;
                                      closed = true;
                                      window->close();
                                    });
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window->isVisible());
    EXPECT_LT(seen.took_ms, 5000);  // not the 20 s of the time-out
    EXPECT_LE(seen.longest_gap_ms, kLongestGapMs);
    window.reset();
  }
  EXPECT_EQ(echo.Sent().size(), 1u);  // the ping's first attempt only
}

}  // namespace
}  // namespace zl
