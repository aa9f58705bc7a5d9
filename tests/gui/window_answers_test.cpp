// The main window keeps answering while a command waits on the network: a timer on the window's
// thread keeps ticking through a Ping of a silent host, a Who Is against a server that never
// takes the connection, a DNS lookup and a server list download, each under the wait cursor and
// with its status texts; and a close in the middle of such a wait ends it at once.
//
// No upper time limit decides. The fakes that do the waiting (the echo of the silent host, the slow
// name server's lookup) hold each wait until the window's thread has served a few ticks since it
// began. A window blocked in the wait serves none, so the hold runs into its cap, which is recorded
// and fails the test (and every later hold then ends at once, so a broken window fails fast rather
// than hanging). The Who Is connect is the one wait the product's own limit ends: the ticks served
// inside it are counted. The close test's waits end only by the close or at the cap.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <ostream>
#include <thread>

#include "app/ui/main_window.h"
#include "core/command_ids.h"
#include "core/endpoints.h"
#include "gui/window_fixture.h"
#include "hostinfo/fake_whois_server.h"
#include "hostinfo/whois_status_text.h"
#include "platform/socket_error.h"
#include "platform/status_code.h"
#include "platform/stop_signal.h"
#include "probe/probe_command.h"
#include "support/fakes.h"

namespace zl {
namespace {

using namespace std::chrono_literals;

// The ticks served on the window's thread, and the holds of the fakes' waits on them. A hold ends
// once the window's thread has served its ticks since the hold began, or once the descriptor it
// watches turns readable (a stop), or else at kCap, which it records. After a cap has run out
// every hold ends at once. One hold at a time waits for ticks.
class TickGate {
 public:
  enum class End { kTicks, kStopped, kCap };
  static constexpr auto kCap = 10s;
  static constexpr int kNoTicks = INT_MAX;  // a hold that only a stop (or the cap) ends

  TickGate() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~TickGate() { ::close(fd_); }
  TickGate(const TickGate&) = delete;
  TickGate& operator=(const TickGate&) = delete;

  // On the window's thread, once a tick.
  void Tick() {
    ++ticks_;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
  }
  int Ticks() const { return ticks_; }
  bool CapRanOut() const { return cap_ran_out_; }

  // Any thread: holds the caller until `ticks` more ticks, stop_fd readable (-1: none), or the
  // cap.
  End Hold(int ticks, int stop_fd = -1) {
    const bool on_ticks = ticks != kNoTicks;
    const int until = on_ticks ? ticks_ + ticks : 0;
    const auto deadline = std::chrono::steady_clock::now() + kCap;
    for (;;) {
      if (on_ticks && ticks_ >= until) return End::kTicks;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (cap_ran_out_ || left.count() <= 0) {
        cap_ran_out_ = true;
        return End::kCap;
      }
      // p[0] the ticks (left out for a hold on a stop alone), p[1] the stop.
      pollfd p[2] = {{on_ticks ? fd_ : -1, POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
      if (p[1].revents != 0) return End::kStopped;
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
    }
  }

 private:
  std::atomic<int> ticks_{0};
  std::atomic<bool> cap_ran_out_{false};
  int fd_;
};

void PrintTo(TickGate::End end, std::ostream* os) {
  *os << (end == TickGate::End::kTicks     ? "ticks"
          : end == TickGate::End::kStopped ? "stopped"
                                           : "cap");
}

// How many ticks of the window's thread a held wait asks for.
constexpr int kTicksPerWait = 5;

// A name server that answers one name only once the window's thread has served its ticks.
class SlowResolver : public test::FakeResolver {
 public:
  explicit SlowResolver(TickGate& gate) : gate_(gate) {}
  bool GetHostByName(const std::string& name, HostLookup* out) const override {
    if (name == slow_name) {
      gate_.Hold(kTicksPerWait);
      ticks_at_answer = gate_.Ticks();
      ++answered;
    }
    return FakeResolver::GetHostByName(name, out);
  }
  std::string slow_name;                        // set while no command runs
  mutable std::atomic<int> answered{0};         // lookups of slow_name answered
  mutable std::atomic<int> ticks_at_answer{0};  // the ticks served when the last one answered

 private:
  TickGate& gate_;
};

class WindowAnswersTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    slow_resolver.AddHost("silent.example", "silent.example", {"203.0.113.5"});
    slow_resolver.AddHost("www.example.com", "www.example.com", {"203.0.113.7"});
    slow_resolver.AddHost(kWhoisServerHost, kWhoisServerHost, {"127.0.0.1"});
    options.net = NetServices{&slow_resolver, &echo};
    // A silent host: each echo times out, once the window's thread has served its ticks.
    echo.SetScript([this](const EchoOptions& o) {
      return EchoReply{IpAddress{}, EchoStatus(gate.Hold(kTicksPerWait, o.stop_fd)), 0};
    });
  }

  static uint32_t EchoStatus(TickGate::End end) {
    return end == TickGate::End::kStopped ? kEchoStopped : kIpReqTimedOut;
  }

  MainWindow& Open(uint16_t whois_port, std::chrono::milliseconds whois_connect_limit) {
    options.whois.port = whois_port;
    options.whois.connect_limit = whois_connect_limit;
    Start();
    window->Command(CommandId::kAdvanced);
    window->show();
    return *window;
  }

  // Runs command while a 10 ms timer ticks on the window's thread, each tick advancing the gate
  // (and then running on_tick); records whether every tick saw the wait cursor, and the status
  // texts seen.
  struct Watched {
    bool wait_cursor_throughout = true;
    std::vector<std::string> statuses;
    qint64 took_ms = 0;
  };
  Watched RunWatched(const std::function<void()>& command,
                     const std::function<void()>& on_tick = {}) {
    Watched seen;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const QCursor* cursor = QApplication::overrideCursor();
      if (cursor == nullptr || cursor->shape() != Qt::WaitCursor)
        seen.wait_cursor_throughout = false;
      const std::string status = window->StatusText().toStdString();
      if (seen.statuses.empty() || seen.statuses.back() != status) seen.statuses.push_back(status);
      gate.Tick();
      if (on_tick) on_tick();
    });
    ticker.start(10);
    QElapsedTimer clock;
    clock.start();
    command();
    seen.took_ms = clock.elapsed();
    ticker.stop();
    return seen;
  }

  TickGate gate;
  SlowResolver slow_resolver{gate};
};

TEST_F(WindowAnswersTest, PingOfASilentHostKeepsTheWindowAnswering) {
  Open(test::ClosedLoopbackPort(), 1s);
  window->Settings().Set(kMaxTimeout, 300);
  window->Settings().Set(kPingRetries, 2);
  window->HostDropDown()->setEditText("silent.example");
  const Watched seen = RunWatched([&] { window->Command(CommandId::kPing); });
  EXPECT_FALSE(gate.CapRanOut());  // each echo's wait ended on ticks the window served in it
  EXPECT_TRUE(seen.wait_cursor_throughout);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  const std::vector<EchoOptions> sent = echo.Sent();
  ASSERT_EQ(sent.size(), 2u);  // both attempts, each with the time-out set
  for (const EchoOptions& o : sent) EXPECT_EQ(o.timeout_ms, 300u);
  // The worker shows it, so a first tick may still see the status from before.
  EXPECT_NE(std::find(seen.statuses.begin(), seen.statuses.end(), "Pinging ..."),
            seen.statuses.end());
  EXPECT_EQ(window->StatusText().toStdString(), StatusDisplayText(kIpReqTimedOut));
}

TEST_F(WindowAnswersTest, WhoIsAgainstAServerThatNeverTakesTheConnection) {
  test::BlackholedLoopbackListener blackhole;
  ASSERT_TRUE(blackhole.ready());
  Open(blackhole.port(), 600ms);
  // The server's name is looked up just before the connect.
  slow_resolver.slow_name = kWhoisServerHost;
  window->HostDropDown()->setEditText("www.example.com");
  const Watched seen = RunWatched([&] { window->Command(CommandId::kWhoIs); });
  EXPECT_FALSE(gate.CapRanOut());
  ASSERT_EQ(slow_resolver.answered.load(), 1);
  EXPECT_GE(seen.took_ms, 600);  // the connect limit was waited out
  // Ticks served from the connect's start to the command's end: the connect's wait served them.
  EXPECT_GT(gate.Ticks() - slow_resolver.ticks_at_answer, 0);
  EXPECT_TRUE(seen.wait_cursor_throughout);
  ASSERT_FALSE(seen.statuses.empty());
  EXPECT_EQ(seen.statuses.front(), GettingInformationText("www.example.com"));
  EXPECT_EQ(window->StatusText().toStdString(), WhoisFailureText(kWsaTimedOut));
}

TEST_F(WindowAnswersTest, DnsLookupAndServerListWaitAnswering) {
  Open(test::ClosedLoopbackPort(), 1s);
  slow_resolver.slow_name = "silent.example";
  window->HostDropDown()->setEditText("silent.example");
  Watched seen = RunWatched([&] { window->Command(CommandId::kDnsLookup); });
  EXPECT_FALSE(gate.CapRanOut());
  EXPECT_GE(slow_resolver.answered.load(), 1);
  EXPECT_TRUE(seen.wait_cursor_throughout);
  EXPECT_EQ(window->StatusText(), "DNS lookup successful");
  ASSERT_EQ(window->ResultTree()->topLevelItemCount(), 1);

  // The list service's name is as slow to look up, and then is not found.
  slow_resolver.slow_name = kListServerHost;
  slow_resolver.answered = 0;
  seen = RunWatched([&] { window->Command(CommandId::kUpdateServerList); });
  EXPECT_FALSE(gate.CapRanOut());
  EXPECT_GE(slow_resolver.answered.load(), 1);
  EXPECT_TRUE(seen.wait_cursor_throughout);
  EXPECT_EQ(window->StatusText(), "Failed hostname lookup...");
}

// A close served inside the wait ends the command at once: the ping's echo in flight and its
// attempts after it, and the Who Is's connect, are broken off rather than waited out. Nothing
// else ends these waits before the cap: the echo holds until its stop, and the connect's own
// limit lies far beyond the cap; should the command still run at the cap, the blackhole is let
// go (so the connect fails instead of hanging the test) and the cap's running out is recorded.
TEST_F(WindowAnswersTest, CloseDuringTheWaitEndsItAtOnce) {
  struct Case {
    const char* name;
    CommandId command;
  };
  test::BlackholedLoopbackListener blackhole;
  ASSERT_TRUE(blackhole.ready());
  std::mutex mu;
  std::vector<TickGate::End> echo_ends;
  echo.SetScript([&](const EchoOptions& o) {
    const TickGate::End end = gate.Hold(TickGate::kNoTicks, o.stop_fd);
    std::lock_guard lock(mu);
    echo_ends.push_back(end);
    return EchoReply{IpAddress{}, EchoStatus(end), 0};
  });
  slow_resolver.slow_name = kWhoisServerHost;  // answered: the Who Is's connect is next
  for (const Case& c : {Case{"ping", CommandId::kPing}, Case{"who is", CommandId::kWhoIs}}) {
    SCOPED_TRACE(c.name);
    Open(blackhole.port(), 5min);
    window->Settings().Set(kMaxTimeout, 60000);
    window->Settings().Set(kPingRetries, 3);
    window->HostDropDown()->setEditText("www.example.com");
    StopSignal command_ended;
    ASSERT_GE(command_ended.fd(), 0);
    std::thread watchdog([&] {
      if (gate.Hold(TickGate::kNoTicks, command_ended.fd()) == TickGate::End::kCap)
        blackhole.Release();
    });
    bool closed = false;
    // Once the ping's first echo is out, or the Who Is's connect is next.
    RunWatched([&] { window->Command(c.command); },
               [&] {
                 if (closed) return;
                 if (c.command == CommandId::kPing ? echo.Sent().empty()
                                                   : slow_resolver.answered == 0)
                   return;
                 closed = true;
                 window->close();
               });
    command_ended.Raise();
    watchdog.join();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(gate.CapRanOut());  // the close ended the wait, nothing else
    window.reset();
  }
  EXPECT_EQ(echo.Sent().size(), 1u);  // the ping's first attempt only
  EXPECT_EQ(echo_ends, std::vector<TickGate::End>{TickGate::End::kStopped});
}

}  // namespace
}  // namespace zl
