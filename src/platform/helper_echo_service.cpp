#include "platform/helper_echo_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux_echo_service.h"
#include "platform/paths.h"
#include "platform/probe_protocol.h"
#include "platform/scoped_socket.h"
#include "platform/spin_poll.h"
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
    // Bounded: a helper that does not end within a second is ended. Waited for on its pidfd,
    // so a prompt exit costs no sleep.
    ScopedSocket pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
    if (pidfd.valid()) {
      pollfd p{pidfd.get(), POLLIN, 0};
      while (poll(&p, 1, 1000) < 0 && errno == EINTR) {
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    } else {
      for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) != 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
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

// A handle's helper, and the lines it has sent that were not read yet. Each echo goes to the
// helper under a token of the handle's own; the helper keeps many in flight, so the
// asynchronous side is the helper's, and SendEcho posts one and reads until its answer.
class HelperEchoHandle : public EchoHandle {
 public:
  HelperEchoHandle(std::string path, std::unique_ptr<HelperProcess> process)
      : path_(std::move(path)), process_(std::move(process)) {}

  // The helper's first line; false when it does not come in time or has no socket.
  bool AwaitReady() {
    const std::optional<ProbeReply> r = NextReply(NowMs() + kStartMs, -1);
    return r && r->kind == ProbeReplyKind::kReady && (r->v4_error == 0 || r->v6_error == 0);
  }

  int SendEcho(const EchoOptions& options, EchoReply* reply) override {
    if (reply == nullptr) return 0;
    *reply = EchoReply{};
    const uint64_t wire = Post(0, true, options);
    FinishedEcho done;
    for (;;) {
      if (TakeOwn(wire, &done)) {
        *reply = done.reply;
        return done.answers;
      }
      stopped_ = false;
      const std::optional<ProbeReply> r = NextReply(own_deadline_, options.stop_fd);
      if (stopped_) {
        // Its answer comes later and is then let go.
        in_flight_.erase(wire);
        reply->status = kEchoStopped;
        return 0;
      }
      if (!r) {
        Gone();
        continue;
      }
      Dispatch(*r);
    }
  }

  void PostEcho(uint64_t token, const EchoOptions& options) override {
    Post(token, false, options);
  }

  bool NextFinished(uint32_t wait_ms, int stop_fd, FinishedEcho* done) override {
    const int64_t until = NowMs() + wait_ms;
    for (;;) {
      if (!finished_.empty()) {
        *done = finished_.front();
        finished_.pop_front();
        return true;
      }
      if (in_flight_.empty()) return false;
      // A helper that stays silent past every echo's time-out and its grace is gone.
      int64_t latest = 0;
      for (const auto& [wire, echo] : in_flight_) latest = std::max(latest, echo.deadline);
      stopped_ = false;
      const std::optional<ProbeReply> r = NextReply(std::min(until, latest), stop_fd);
      if (stopped_) return false;
      if (r) {
        Dispatch(*r);
        continue;
      }
      if (NowMs() >= latest) {
        Gone();
        continue;
      }
      if (finished_.empty()) return false;  // the caller's wait is over
    }
  }

  size_t Outstanding() const override {
    size_t async = finished_.size();
    for (const auto& [wire, echo] : in_flight_) async += echo.own ? 0 : 1;
    return async;
  }

 private:
  struct InFlight {
    uint64_t token;  // the caller's
    bool own;        // SendEcho's
    int64_t deadline;
  };

  void Finish(bool own, const FinishedEcho& done) {
    (own ? own_finished_ : finished_).push_back(done);
  }

  // Sends the request; what cannot be sent, or the protocol cannot carry, finishes at once
  // as the in-process service answers it. Returns the echo's token on the wire.
  uint64_t Post(uint64_t token, bool own, const EchoOptions& options) {
    const uint64_t wire = next_wire_++;
    auto fail = [&](uint32_t status) {
      Finish(own, {own ? wire : token, 0, EchoReply{{}, status, 0, 0}});
      return wire;
    };
    if (options.ttl == 0) return fail(kIpBadOption);
    if (options.data_size > kProbeMaxDataSize) return fail(kIpBadReq);
    // A helper that ended (killed, say) is started again, once per echo: a kept handle of the
    // polling thread would otherwise fail every echo from then on.
    if (gone_ && !Restart()) return fail(kIpGeneralFailure);
    ProbeRequest request;
    request.token = wire;
    request.destination = options.destination;
    request.ttl = options.ttl;
    request.data_size = options.data_size;
    request.tos = options.tos;
    request.timeout_ms = std::clamp<uint32_t>(options.timeout_ms, 1, kProbeMaxTimeoutMs);
    const std::string line = FormatProbeRequest(request);
    if (!SendLine(line)) {
      // Gone since the last echo: its echoes in flight fail, this one goes to a new helper.
      Gone();
      if (!Restart() || !SendLine(line)) {
        Gone();
        return fail(kIpGeneralFailure);
      }
    }
    const int64_t deadline = NowMs() + request.timeout_ms + kHelperGraceMs;
    if (own) own_deadline_ = deadline;
    in_flight_[wire] = {own ? wire : token, own, deadline};
    return wire;
  }

  // A line of the helper's for an echo in flight: that echo finishes. Lines of echoes given up
  // (a stopped SendEcho) are let go.
  void Dispatch(const ProbeReply& r) {
    if (r.kind != ProbeReplyKind::kReply && r.kind != ProbeReplyKind::kRefused) return;
    const auto it = in_flight_.find(r.token);
    if (it == in_flight_.end()) return;
    FinishedEcho done;
    done.token = it->second.token;
    if (r.kind == ProbeReplyKind::kRefused) {
      done.reply.status = kIpBadReq;
    } else {
      done.reply.status = r.status;
      done.reply.address = r.address;
      if (r.answers != 0) {
        done.answers = 1;
        done.reply.rtt_us = std::max<uint32_t>(r.rtt_us, 1);
        done.reply.rtt_ms = RoundTripMilliseconds(done.reply.rtt_us);
      }
    }
    Finish(it->second.own, done);
    in_flight_.erase(it);
  }

  bool SendLine(const std::string& line) {
    size_t sent = 0;
    while (sent < line.size()) {
      const ssize_t n = send(process_->fd(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // A new helper in place of one that is gone; false when it does not start.
  bool Restart() {
    process_.reset();
    reader_ = ProbeLineReader();
    process_ = Start(path_);
    if (process_ == nullptr) return false;
    if (!AwaitReady()) {
      process_.reset();
      return false;
    }
    gone_ = false;
    return true;
  }

  // The helper has ended or broken off: every echo in flight fails, and so does every later one.
  void Gone() {
    gone_ = true;
    for (const auto& [wire, echo] : in_flight_) {
      Finish(echo.own, {echo.token, 0, EchoReply{{}, kIpGeneralFailure, 0, 0}});
    }
    in_flight_.clear();
  }

  bool TakeOwn(uint64_t wire, FinishedEcho* done) {
    for (auto it = own_finished_.begin(); it != own_finished_.end(); ++it) {
      if (it->token != wire) continue;
      *done = *it;
      own_finished_.erase(it);
      return true;
    }
    return false;
  }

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
      // Looked for awake a moment first: the helper answers an echo to a near router in
      // microseconds, sooner than a sleeping core wakes.
      const int ready = SpinPoll(p, stop_fd >= 0 ? 2 : 1,
                                 static_cast<int>(std::min<int64_t>(left, 60000)), kHelperSpinUs);
      if (ready < 0 && errno != EINTR) return std::nullopt;
      if (ready > 0 && stop_fd >= 0 && p[1].revents != 0) {
        stopped_ = true;
        return std::nullopt;
      }
      if (ready > 0 && p[0].revents != 0) {
        char buffer[4096];
        const ssize_t n = read(process_->fd(), buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        reader_.Append(buffer, static_cast<size_t>(n));
      }
    }
  }

  std::string path_;
  std::unique_ptr<HelperProcess> process_;
  ProbeLineReader reader_;
  std::map<uint64_t, InFlight> in_flight_;  // by the token on the wire
  std::deque<FinishedEcho> finished_;       // the asynchronous side's, in the order they ended
  std::deque<FinishedEcho> own_finished_;   // SendEcho's, under their wire tokens
  uint64_t next_wire_ = 1;
  int64_t own_deadline_ = 0;
  bool gone_ = false;
  bool stopped_ = false;
};

}  // namespace

std::unique_ptr<EchoHandle> HelperEchoService::Open() {
  for (const std::string& path : helper_paths_) {
    if (path.empty() || path[0] != '/' || access(path.c_str(), X_OK) != 0) continue;
    std::unique_ptr<HelperProcess> process = Start(path);
    if (process == nullptr) continue;
    auto handle = std::make_unique<HelperEchoHandle>(path, std::move(process));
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
