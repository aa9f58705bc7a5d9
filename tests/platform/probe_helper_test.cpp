// zephlink-probe itself, driven over its socket pair as Zephlink drives it: it works only on the
// descriptor it inherited, holds nothing it does not need once its sockets are open, refuses
// every request it does not expect with a reply and goes on, and keeps many echoes in flight.
// Loopback only; its raw sockets need root, so the cases that need them (ProbeHelperRawTest) carry
// the lab label.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux_echo_service.h"
#include "platform/probe_protocol.h"
#include "platform/scoped_socket.h"
#include "platform/status_code.h"
#include "support/lab_need.h"
#include "support/poll_sleep.h"
#include "support/wait.h"

namespace zl {
namespace {

// Runs the helper with `child_fd` as its descriptor 3 (-1: none) and `args` after its name;
// `extra_fd`, when given, is left open across the exec as a careless parent would leave one.
pid_t Spawn(int child_fd, const std::vector<std::string>& args = {}, int extra_fd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (child_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, child_fd, 3);
  } else {
    posix_spawn_file_actions_addclose(&actions, 3);
  }
  if (extra_fd >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd, 9);
  std::vector<std::string> words = {"zephlink-probe"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int err = posix_spawn(&pid, ZL_PROBE_HELPER, &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  return err == 0 ? pid : -1;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A helper started as Zephlink starts it, and the lines it sends.
class Helper {
 public:
  explicit Helper(int extra_fd = -1) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    ours_ = ScopedSocket(pair[0]);
    ScopedSocket theirs(fcntl(pair[1], F_DUPFD_CLOEXEC, 10));
    close(pair[1]);
    pid_ = Spawn(theirs.get(), {}, extra_fd);
  }
  ~Helper() {
    ours_ = ScopedSocket();
    if (pid_ > 0) ExitStatus(pid_);
  }
  pid_t pid() const { return pid_; }

  void Send(const std::string& text) {
    ASSERT_EQ(send(ours_.get(), text.data(), text.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(text.size()));
  }
  // The next line within 10 s (a bound for a broken helper, not a wait that a test relies on).
  std::optional<ProbeReply> Next() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::string line;
      bool overlong = false;
      if (reader_.Next(&line, &overlong)) return overlong ? std::nullopt : ParseProbeReply(line);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{ours_.get(), POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        return std::nullopt;
      }
      char buffer[4096];
      const ssize_t n = read(ours_.get(), buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      reader_.Append(buffer, static_cast<size_t>(n));
    }
  }
  // Reads the helper's first line; true when both raw sockets opened (root).
  bool Ready() {
    const std::optional<ProbeReply> r = Next();
    return r && r->kind == ProbeReplyKind::kReady && r->v4_error == 0 && r->v6_error == 0;
  }

 private:
  ScopedSocket ours_;
  pid_t pid_ = -1;
  ProbeLineReader reader_;
};

std::string Echo(uint64_t token, const char* address, uint32_t timeout_ms = 2000) {
  ProbeRequest r;
  r.token = token;
  r.destination = ParseIpAddress(address).address;
  r.timeout_ms = timeout_ms;
  return FormatProbeRequest(r);
}

TEST(ProbeHelperTest, RunsOnlyOnTheSocketItInherited) {
  // Started by hand, with a pipe, or with arguments: nothing is opened and nothing is sent.
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  ScopedSocket read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ScopedSocket ours(pair[0]), theirs(pair[1]);
  struct Case {
    const char* what;
    int fd;
    std::vector<std::string> args;
  } cases[] = {
      {"no descriptor 3", -1, {}},
      {"a pipe as descriptor 3", read_end.get(), {}},
      {"an argument", theirs.get(), {"--raw"}},
  };
  for (const Case& c : cases) {
    const pid_t pid = Spawn(c.fd, c.args);
    ASSERT_GT(pid, 0) << c.what;
    EXPECT_EQ(ExitStatus(pid), 2) << c.what;
  }
  // The socket was given in the last case, and the helper wrote nothing on it.
  char scrap;
  EXPECT_LT(recv(ours.get(), &scrap, 1, MSG_DONTWAIT), 0);
}

TEST(ProbeHelperRawTest, HoldsNoCapabilityAndNoOtherDescriptorOnceReady) {
  // A descriptor the parent carelessly leaves open across the exec is closed too.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ScopedSocket read_end(pipe_fds[0]), write_end(pipe_fds[1]);
  Helper helper(read_end.get());
  ASSERT_GT(helper.pid(), 0);
  ZL_LAB_NEED(helper.Ready(), "no raw ICMP sockets for this user");
  const std::string proc = "/proc/" + std::to_string(helper.pid());
  std::ifstream status(proc + "/status");
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(status, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(" \t", colon + 1);
    fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb", "CapBnd"}) {
    EXPECT_EQ(fields[set], "0000000000000000") << set;
  }
  EXPECT_EQ(fields["NoNewPrivs"], "1");
  // The standard three, the parent's socket and the two raw sockets: nothing else.
  std::set<int> fds;
  std::set<std::string> sockets;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd")) {
    fds.insert(std::stoi(entry.path().filename().string()));
    const std::string target = std::filesystem::read_symlink(entry.path()).string();
    if (target.rfind("socket:", 0) == 0) sockets.insert(target);
  }
  EXPECT_EQ(fds.size(), 6u) << ::testing::PrintToString(fds);
  EXPECT_EQ(fds.count(9), 0u);
  EXPECT_EQ(sockets.size(), 3u);
}

TEST(ProbeHelperRawTest, RefusesWhatItDoesNotExpectAndGoesOn) {
  Helper helper;
  ASSERT_GT(helper.pid(), 0);
  ZL_LAB_NEED(helper.Ready(), "no raw ICMP sockets for this user");
  struct Case {
    std::string line;
    uint64_t token;  // in the refusal; 0 where none can be read
  } cases[] = {
      {"echo 11 127.0.0.1 0 0 0 0 1000\n", 11},       // hop limit 0
      {"echo 12 127.0.0.1 0 64 65528 0 1000\n", 12},  // more than an echo holds
      {"echo 13 127.0.0.1 0 64 0 0 0\n", 13},         // no time to wait
      {"echo 14 localhost 0 64 0 0 1000\n", 14},      // a name: never looked up
      {"send 15 127.0.0.1 0 64 0 0 1000\n", 15},      // only echoes are sent
      {"ready 0 0\n", 0},                             // the helper's own line
      {"\n", 0},
      {std::string(4 * kProbeLineMax, 'e') + "\n", 0},  // too long, one refusal
  };
  std::multiset<uint64_t> expected;
  for (const Case& c : cases) {
    helper.Send(c.line);
    expected.insert(c.token);
  }
  std::multiset<uint64_t> refused;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::optional<ProbeReply> r = helper.Next();
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->kind, ProbeReplyKind::kRefused) << FormatProbeReply(*r);
    refused.insert(r->token);
  }
  EXPECT_EQ(refused, expected);
  // Still at work: an echo after them is answered.
  helper.Send(Echo(16, "127.0.0.1"));
  const std::optional<ProbeReply> r = helper.Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, ProbeReplyKind::kReply);
  EXPECT_EQ(r->token, 16u);
  EXPECT_EQ(r->status, kIpSuccess);
  EXPECT_EQ(r->answers, 1u);
}

TEST(ProbeHelperRawTest, ManyEchoesInFlightAreEachAnsweredOnceUnderTheirToken) {
  Helper helper;
  ASSERT_GT(helper.pid(), 0);
  ZL_LAB_NEED(helper.Ready(), "no raw ICMP sockets for this user");
  // Sent in one go, both families mixed, before any answer is read.
  constexpr uint64_t kCount = 200;
  std::string requests;
  for (uint64_t token = 1; token <= kCount; ++token) {
    requests += Echo(token, token % 2 == 0 ? "::1" : "127.0.0.1");
  }
  helper.Send(requests);
  std::set<uint64_t> answered;
  for (uint64_t i = 0; i < kCount; ++i) {
    const std::optional<ProbeReply> r = helper.Next();
    ASSERT_TRUE(r) << i;
    ASSERT_EQ(r->kind, ProbeReplyKind::kReply);
    EXPECT_EQ(r->status, kIpSuccess) << r->token;
    EXPECT_EQ(r->address, ParseIpAddress(r->token % 2 == 0 ? "::1" : "127.0.0.1").address);
    EXPECT_GE(r->rtt_us, 1u);
    EXPECT_TRUE(answered.insert(r->token).second) << "twice: " << r->token;
  }
  EXPECT_EQ(answered.size(), kCount);
  EXPECT_EQ(*answered.begin(), 1u);
  EXPECT_EQ(*answered.rbegin(), kCount);
}

TEST(ProbeHelperRawTest, AnIdleHelperSleepsOnceItsBriefLookAfterAnAnswerIsOver) {
  // After each answer the helper looks for the next request a moment without sleeping; with
  // nothing more coming it must go to sleep for good, not spin or wake on a timer, whatever
  // the last thing it did: an answer or a refusal.
  Helper helper;
  ASSERT_GT(helper.pid(), 0);
  ZL_LAB_NEED(helper.Ready(), "no raw ICMP sockets for this user");
  struct Case {
    const char* what;
    std::string request;
    ProbeReplyKind kind;
  };
  const Case cases[] = {
      {"answered", Echo(1, "127.0.0.1"), ProbeReplyKind::kReply},
      {"refused", "hello\n", ProbeReplyKind::kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    helper.Send(c.request);
    const std::optional<ProbeReply> r = helper.Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, c.kind);
    const std::string task = "/proc/" + std::to_string(helper.pid());
    EXPECT_TRUE(test::Until([&] { return test::SleepsInPollWithoutTimeOut(task); }))
        << "the helper never went to sleep";
  }
}

// The helpers this process started, by their command's name in /proc.
std::vector<pid_t> HelperChildren() {
  std::vector<pid_t> pids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == "zephlink-probe") pids.push_back(pid);
    }
  }
  return pids;
}

TEST(ProbeHelperRawTest, AKeptHandleOutlivesItsHelper) {
  // The polling thread keeps its handle for hours: a helper that is killed meanwhile is
  // started again at the next echo, which is answered.
  auto handle = LinuxEchoService(IcmpSocketMode::kHelper, {ZL_PROBE_HELPER}).Open();
  ZL_LAB_NEED(handle != nullptr, "no raw ICMP sockets for this user");
  EchoOptions options;
  options.destination = ParseIpAddress("127.0.0.1").address;
  EchoReply reply;
  ASSERT_EQ(handle->SendEcho(options, &reply), 1);
  const std::vector<pid_t> helpers = HelperChildren();
  ASSERT_EQ(helpers.size(), 1u);
  ASSERT_EQ(kill(helpers[0], SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(helpers[0], &status, 0), helpers[0]);  // gone for sure before the next echo
  EXPECT_EQ(handle->SendEcho(options, &reply), 1);
  EXPECT_EQ(reply.status, kIpSuccess);
  EXPECT_EQ(reply.address, options.destination);
  const std::vector<pid_t> now = HelperChildren();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], helpers[0]);
}

}  // namespace
}  // namespace zl
