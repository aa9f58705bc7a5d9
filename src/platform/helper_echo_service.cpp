#include "platform/helper_echo_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux_echo_service.h"
#include "platform/paths.h"
#include "platform/probe_protocol.h"
#include "platform/scoped_socket.h"
#include "platform/status_code.h"

#ifndef ZL_PROBE_HELPER_DIR_FROM_BINDIR
#define ZL_PROBE_HELPER_DIR_FROM_BINDIR "../lib/zephlink"
#endif

namespace zl {
namespace {

constexpr int kChildFd = 3;
// How long a helper may take beyond an echo's own time-out before it counts as gone.
constexpr int64_t kHelperGraceMs = 5000;
constexpr int64_t kStartMs = 5000;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A started helper: its end of the socket pair and its process, ended with the object.
class HelperProcess {
 public:
  HelperProcess(pid_t pid, ScopedSocket fd) : pid_(pid), fd_(std::move(fd)) {}
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess() {
    fd_ = ScopedSocket();  // the helper reads the end of its input and leaves
    // Bounded: a helper that does not end soon is ended.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  int fd() const { return fd_.get(); }

 private:
  pid_t pid_;
  ScopedSocket fd_;
};

// Starts the helper with the child's end of a socket pair as its descriptor 3, /dev/null for
// input and output, this process's standard error, and an empty environment.
std::unique_ptr<HelperProcess> Start(const std::string& path) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
  ScopedSocket ours(pair[0]);
  // Above 3, so the dup2 onto 3 always makes a descriptor that survives the exec.
  ScopedSocket theirs(fcntl(pair[1], F_DUPFD_CLOEXEC, 10));
  close(pair[1]);
  if (!theirs.valid()) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, theirs.get(), kChildFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal handling whatever this process set.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char name[] = "zephlink-probe";
  char* argv[] = {name, nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int err = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (err != 0) return nullptr;
  return std::make_unique<HelperProcess>(pid, std::move(ours));
}

// A handle's helper, and the lines it has sent that were not read yet.
class HelperEchoHandle : public EchoHandle {
 public:
  explicit HelperEchoHandle(std::unique_ptr<HelperProcess> process)
      : process_(std::move(process)) {}

  // The helper's first line; false when it does not come in time or has no socket.
  bool AwaitReady() {
    const std::optional<ProbeReply> r = NextReply(NowMs() + kStartMs, -1);
    return r && r->kind == ProbeReplyKind::kReady &&
           (r->v4_error == 0 || r->v6_error == 0);
  }

  int SendEcho(const EchoOptions& options, EchoReply* reply) override {
    if (reply == nullptr) return 0;
    *reply = EchoReply{};
    // What the protocol cannot carry is answered here, as the in-process service answers it.
    if (options.ttl == 0) {
      reply->status = kIpBadOption;
      return 0;
    }
    if (options.data_size > kProbeMaxDataSize) {
      reply->status = kIpBadReq;
      return 0;
    }
    if (gone_) {
      reply->status = kIpGeneralFailure;
      return 0;
    }
    ProbeRequest request;
    request.token = next_token_++;
    request.destination = options.destination;
    request.ttl = options.ttl;
    request.data_size = options.data_size;
    request.tos = options.tos;
    request.timeout_ms = std::clamp<uint32_t>(options.timeout_ms, 1, kProbeMaxTimeoutMs);
    const std::string line = FormatProbeRequest(request);
    size_t sent = 0;
    while (sent < line.size()) {
      const ssize_t n = send(process_->fd(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        gone_ = true;
        reply->status = kIpGeneralFailure;
        return 0;
      }
      sent += static_cast<size_t>(n);
    }
    const int64_t deadline = NowMs() + request.timeout_ms + kHelperGraceMs;
    for (;;) {
      stopped_ = false;
      const std::optional<ProbeReply> r = NextReply(deadline, options.stop_fd);
      if (stopped_) {
        reply->status = kEchoStopped;
        return 0;
      }
      if (!r) {
        gone_ = true;
        reply->status = kIpGeneralFailure;
        return 0;
      }
      // Answers to echoes whose wait was stopped come late, and are not this one's.
      if (r->token != request.token) continue;
      if (r->kind == ProbeReplyKind::kRefused) {
        reply->status = kIpBadReq;
        return 0;
      }
      if (r->kind != ProbeReplyKind::kReply) continue;
      reply->status = r->status;
      reply->address = r->address;
      if (r->answers == 0) return 0;
      reply->rtt_us = std::max<uint32_t>(r->rtt_us, 1);
      reply->rtt_ms = RoundTripMilliseconds(reply->rtt_us);
      return 1;
    }
  }

 private:
  // The next well-formed line of the helper; nothing when it closed, sent something that is
  // no reply, or the deadline (or the stop descriptor, then stopped_) came first.
  std::optional<ProbeReply> NextReply(int64_t deadline, int stop_fd) {
    for (;;) {
      std::string line;
      bool overlong = false;
      if (reader_.Next(&line, &overlong)) {
        if (overlong) return std::nullopt;
        return ParseProbeReply(line);
      }
      const int64_t left = deadline - NowMs();
      if (left <= 0) return std::nullopt;
      pollfd p[2] = {{process_->fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
      const int ready = poll(p, stop_fd >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left, 60000)));
      if (ready < 0 && errno != EINTR) return std::nullopt;
      if (ready > 0 && stop_fd >= 0 && p[1].revents != 0) {
        stopped_ = true;
        return std::nullopt;
      }
      if (ready > 0 && p[0].revents != 0) {
        char buffer[4096];
        const ssize_t n = read(process_->fd(), buffer, sizeof buffer);
        if (n == 0) return std::nullopt;
        if (n > 0) reader_.Append(buffer, static_cast<size_t>(n));
      }
    }
  }

  std::unique_ptr<HelperProcess> process_;
  ProbeLineReader reader_;
  uint64_t next_token_ = 1;
  bool gone_ = false;
  bool stopped_ = false;
};

}  // namespace

std::unique_ptr<EchoHandle> HelperEchoService::Open() {
  for (const std::string& path : helper_paths_) {
    if (path.empty() || path[0] != '/' || access(path.c_str(), X_OK) != 0) continue;
    std::unique_ptr<HelperProcess> process = Start(path);
    if (process == nullptr) continue;
    auto handle = std::make_unique<HelperEchoHandle>(std::move(process));
    if (handle->AwaitReady()) return handle;
  }
  return nullptr;
}

std::vector<std::string> ProbeHelperPathsFor(const std::string& executable_directory) {
  return {executable_directory + kProbeHelperFile,
          executable_directory + ZL_PROBE_HELPER_DIR_FROM_BINDIR + "/" + kProbeHelperFile};
}

std::vector<std::string> DefaultProbeHelperPaths() {
  return ProbeHelperPathsFor(ExecutableDirectory());
}

}  // namespace zl
