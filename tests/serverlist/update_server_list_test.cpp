// The server list download against a list service of the test's own on 127.0.0.1.
#include "serverlist/update_server_list.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/scoped_socket.h"
#include "serverlist/server_file.h"
#include "support/fakes.h"

namespace zl {
namespace {

using std::chrono::milliseconds;
using Statuses = std::vector<std::string>;

// Stands in the server file before an update runs, so a failed update can be told by these bytes
// still being there unchanged.
constexpr char kOldFile[] = "[GameServers]\r\n0=Old Keep (oldkeep.morvane.example),0\r\n";

// Keeps the status texts in the order they were set, so a test can compare the whole sequence and
// not just the last text.
class RecordingStatus : public StatusLine {
 public:
  void SetStatusText(const std::string& text, bool paint_now) override {
    texts.push_back(text);
    all_painted_now = all_painted_now && paint_now;
  }
  Statuses texts;
  // One call without paint_now turns this false for the rest of the test; Run checks it after the
  // update.
  bool all_painted_now = true;
};

// A listening TCP socket on 127.0.0.1 with a port of the system's choosing.
ScopedSocket ListenOnLoopback(int backlog, uint16_t* port) {
  ScopedSocket sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The port stays zero here, which makes bind pick a free one; getsockname below overwrites addr
  // with the real address, and the port is read from there.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (!sock.valid() || ::bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(sock.get(), backlog) != 0 ||
      ::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Records the failure and goes on, since a fatal ASSERT cannot be used in a function that
    // returns a value. The caller gets an invalid socket and its port stays untouched.
    ADD_FAILURE() << "cannot listen on loopback";
    return ScopedSocket();
  }
  *port = ntohs(addr.sin_port);
  return sock;
}

// What the fake list service does with its one connection.
struct ServiceScript {
  // Left empty, the service takes the request and sends nothing back; keep_open then decides
  // whether the client sees a close or silence.
  std::vector<std::string> segments;  // sent one after the other
  milliseconds pause{0};              // between segments
  bool keep_open = false;             // after the last segment, until the client hangs up
};

// Serves exactly one connection on a thread of its own and records the request. Every wait is
// bounded, so the service ends by itself even when no client comes.
class FakeListService {
 public:
  // The socket is already listening when the constructor returns, so a client may connect at once:
  // the system queues the connection until the thread accepts it. The port is set before the
  // thread starts.
  explicit FakeListService(ServiceScript script) : script_(std::move(script)) {
    listener_ = ListenOnLoopback(4, &port_);
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
  }
  uint16_t port() const { return port_; }
  // Call this after the client has finished. It joins the thread before reading request_, so the
  // two never touch the string at the same time, and the stop request cuts short the wait of a
  // service that keeps its connection open. Called with no client, it blocks until the 5 s wait
  // for a connection runs out and returns an empty string.
  std::string Request() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  // Also true when the peer has hung up, in which case the recv that follows returns 0 or an
  // error. A timeout and a failed poll both give false.
  static bool WaitReadable(int fd, milliseconds limit) {
    pollfd pfd{fd, POLLIN, 0};
    return ::poll(&pfd, 1, static_cast<int>(limit.count())) > 0;
  }

  void Serve(std::stop_token stop) {
    // accept4 has no time limit of its own, so the wait is done by poll first; otherwise a test
    // whose client never connects would hang in the join.
    if (!listener_.valid() || !WaitReadable(listener_.get(), milliseconds(5000))) return;
    ScopedSocket client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) return;
    // The request is three bytes; take whatever comes in the first moments.
    char buf[64];
    // TCP may deliver the three bytes in pieces, so this reads on until they are there, the client
    // closes, or a second passes without data.
    while (request_.size() < 3 && WaitReadable(client.get(), milliseconds(1000))) {
      ssize_t n = ::recv(client.get(), buf, sizeof(buf), 0);
      if (n <= 0) break;
      request_.append(buf, static_cast<size_t>(n));
    }
    for (size_t i = 0; i < script_.segments.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(script_.pause);
      const std::string& s = script_.segments[i];
      // MSG_NOSIGNAL turns a send to a client that has hung up into an error return; without it
      // SIGPIPE could end the whole test program.
      if (::send(client.get(), s.data(), s.size(), MSG_NOSIGNAL) < 0) return;
    }
    // Returning destroys the client socket, and that close is what marks the end of the reply for
    // the other side.
    if (!script_.keep_open) return;
    // Stay silent until the client hangs up; at most 10 s.
    for (int step = 0; step < 200 && !stop.stop_requested(); ++step) {
      // The wait is cut into 50 ms slices so that a stop request is noticed soon. Bytes that still
      // arrive are dropped; 0 or an error from recv means the client is gone.
      if (WaitReadable(client.get(), milliseconds(50)) &&
          ::recv(client.get(), buf, sizeof(buf), 0) <= 0)
        return;
    }
  }

  ServiceScript script_;
  ScopedSocket listener_;
  uint16_t port_ = 0;
  // Belongs to the thread until Request has joined it.
  std::string request_;
  std::jthread thread_;  // last: ends before the members it uses
};

// Gives each test a temporary directory of its own with the old server file in it, and a resolver
// that sends the list host to loopback, where the fake service listens.
class UpdateServerListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it has to be a modifiable copy and not a
    // pointer to the literal.
    char tmpl[] = "/tmp/zl-serverlist-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    server_file_ = (dir_ / "SERVER.CFG").string();
    std::ofstream(server_file_, std::ios::binary) << kOldFile;
    resolver_.AddHost(kListServerHost, kListServerHost, {"127.0.0.1"});
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  ServerListOptions Options(uint16_t port) {
    ServerListOptions options;
    options.port = std::to_string(port);
    // Well above the pauses of 100 and 150 ms in the scripts, so a pause does not end a reply
    // early, and well below reply_limit, so a connection kept open ends by the gap.
    options.idle_gap = milliseconds(800);
    options.reply_limit = milliseconds(5000);
    return options;
  }
  std::string ServerFile() {
    // Binary mode, as the CR LF line ends are part of what is compared.
    std::ifstream in(server_file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Run(const ServerListOptions& options) {
    bool ok = UpdateServerList(status_, resolver_, server_file_, options);
    EXPECT_TRUE(status_.all_painted_now);
    return ok;
  }

  std::filesystem::path dir_;
  std::string server_file_;
  test::FakeResolver resolver_;
  RecordingStatus status_;
};

const Statuses kUpdated = {"Checking login...", "Polling Servers", "Server list updated!"};
// A reply without a usable entry gets as far as polling, then ends in its own status instead of
// the success text.
const Statuses kEmpty = {"Checking login...", "Polling Servers", kNoServersStatus};

struct ReplyCase {
  const char* name;
  ServiceScript script;
  bool result;
  Statuses statuses;
  std::string file;  // the server file afterwards
};

TEST_F(UpdateServerListTest, ReplyDecidesTheServerFile) {
  const std::string two_servers =
      "[GameServers]\r\n0=Iron Coast (ironcoast.morvane.example),-5\r\n"
      "1=Ember Vale (embervale.morvane.example),1\r\n";
  const ReplyCase cases[] = {
      {"one segment, then close",
       {{"Iron Coast 5: up for 3h 12m 5s 140u\r\nEmber Vale -1: up\r\n"}},
       true,
       kUpdated,
       two_servers},
      {"several segments with pauses, cut inside a line",
       {{"Iron Coast 5: up for 3h", " 12m\r\nEmber V", "ale -1: down\r\n"}, milliseconds(150)},
       true,
       kUpdated,
       two_servers},
      {"connection kept open: the idle gap ends the reply",
       {{"Iron Coast 5: up\r\n", "Ember Vale -1: up\r\n"}, milliseconds(100), true},
       true,
       kUpdated,
       two_servers},
      {"no line with a colon keeps the old file", {{"maintenance\r\n"}}, false, kEmpty, kOldFile},
      {"no bytes at all keeps the old file", {}, false, kEmpty, kOldFile},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the texts and the file are put back before each of them;
    // otherwise a case that keeps the old file would find the servers of the case before it.
    status_.texts.clear();
    std::ofstream(server_file_, std::ios::binary | std::ios::trunc) << kOldFile;
    FakeListService service(c.script);
    EXPECT_EQ(Run(Options(service.port())), c.result);
    // The request is the same three bytes whatever the service answers. Asking for it also joins
    // the service thread before the next case starts.
    EXPECT_EQ(service.Request(), "!\r\n");
    EXPECT_EQ(status_.texts, c.statuses);
    EXPECT_EQ(ServerFile(), c.file);
  }
}

TEST_F(UpdateServerListTest, ReplyLongerThanTheBufferIsCutAndNeverOverflows) {
  std::string reply;
  for (int i = 0; reply.size() < 20000; ++i)
    reply += "Server Number " + std::to_string(i) + " 5: up for 1h 2m 3s 4u\r\n";
  FakeListService service({{reply}});
  EXPECT_TRUE(Run(Options(service.port())));
  service.Request();
  // The first 8191 bytes of the reply count. Servers 0 to 201 fill 8172 of them, and the remaining
  // 19 hold "Server Number 202 5", which has no colon yet and so gives no entry.
  EXPECT_EQ(ServerFile(), BuildServerFileText(reply.substr(0, 8191), ".morvane.example").contents);
}

TEST_F(UpdateServerListTest, SilentServiceTimesOut) {
  // No segments and an open connection: the client sees neither data nor a close. A close without
  // data is a different case and ends in the status for an empty list.
  FakeListService service({{}, milliseconds(0), true});
  ServerListOptions options = Options(service.port());
  options.reply_limit = milliseconds(500);
  EXPECT_FALSE(Run(options));
  EXPECT_EQ(status_.texts, (Statuses{"Checking login...", "Polling Servers", "Timed out"}));
  EXPECT_EQ(ServerFile(), kOldFile);
}

// Closing the listener leaves its port number behind, and the system refuses a connect to it at
// once. The reason is shown first, then the general message, and polling never starts.
TEST_F(UpdateServerListTest, RefusedConnection) {
  uint16_t port = 0;
  {
    ScopedSocket closed = ListenOnLoopback(1, &port);  // a port nobody listens on afterwards
  }
  EXPECT_FALSE(Run(Options(port)));
  EXPECT_EQ(status_.texts,
            (Statuses{"Checking login...", "Refused", "Socket error getting server list..."}));
  EXPECT_EQ(ServerFile(), kOldFile);
}

TEST_F(UpdateServerListTest, PendingConnectIsBrokenOffAtTheLimit) {
  // A listener whose accept queue is full drops further connection requests, so the connect
  // stays pending.
  uint16_t port = 0;
  // With a backlog of 0, Linux still queues one finished connection, so the first filler takes
  // that place and the second finds the queue full.
  ScopedSocket listener = ListenOnLoopback(0, &port);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  std::vector<ScopedSocket> fillers;
  for (int i = 0; i < 2; ++i) {
    // Non-blocking, because the second filler's connect would otherwise wait here itself.
    fillers.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::connect(fillers.back().get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  }
  // Writable means the first filler's connect is done, so its place in the queue is taken before
  // the update tries to connect.
  pollfd first{fillers.front().get(), POLLOUT, 0};
  ASSERT_EQ(::poll(&first, 1, 2000), 1);

  ServerListOptions options = Options(port);
  options.connect_limit = milliseconds(1000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Run(options));
  // Far looser than the 1 s limit, so a slow machine does not fail the test while a connect that
  // ignores the limit still does.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // no hang
  EXPECT_EQ(status_.texts,
            (Statuses{"Checking login...", "Timed out", "Socket error getting server list..."}));
  EXPECT_EQ(ServerFile(), kOldFile);
}

// This resolver knows no host, so the update ends before any connect and the port given is never
// used. The failure is the sole status text.
TEST_F(UpdateServerListTest, FailedLookup) {
  test::FakeResolver empty_resolver;
  EXPECT_FALSE(UpdateServerList(status_, empty_resolver, server_file_, Options(7875)));
  EXPECT_EQ(status_.texts, Statuses{"Failed hostname lookup..."});
  EXPECT_EQ(ServerFile(), kOldFile);
}

// The download itself works and the write alone fails. A missing parent directory is used because
// it stops even root, which permission bits would not.
TEST_F(UpdateServerListTest, UnwritableDirectoryKeepsTheListAndSaysSo) {
  FakeListService service({{"Solo: up\r\n"}});
  const std::string missing_dir_file = (dir_ / "no-such-dir" / "SERVER.CFG").string();
  EXPECT_FALSE(UpdateServerList(status_, resolver_, missing_dir_file, Options(service.port())));
  service.Request();
  EXPECT_EQ(status_.texts, (Statuses{"Checking login...", "Polling Servers", kWriteFailedStatus}));
}

}  // namespace
}  // namespace zl
