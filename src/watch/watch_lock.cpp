/*
 * Keeps a user to one route watch with flock on a file, and lets a second instance ask the first
 * to show itself over a Unix socket beside it. Take either gets the lock, writes its process id
 * into the file and binds the socket, or reads the holder's id and sends the request. The holder's
 * own thread runs Serve, which passes connections one by one to Answer, and that calls the handler
 * set by AnswerShowRequests on this same thread. If the socket cannot be made, the lock still
 * holds but no thread answers.
 */
#include "watch/watch_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/private_files.h"

namespace zl {
namespace {

constexpr char kShowRequest[] = "show\n";
constexpr int kAnswerWaitMs = 2000;

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // One byte must stay for the closing zero, which the memset has put there: with Linux's 108
  // bytes a path may have 107.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// 0 means the holder is not known: the file is empty, unreadable or does not start with a number.
pid_t ReadPid(int fd) {
  char text[32] = {};
  const ssize_t got = pread(fd, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  return static_cast<pid_t>(std::strtol(text, nullptr, 10));
}

// Sends the request and waits (bounded) for the holder's answer: "shown <pid>".
bool AskToShow(const std::string& socket_path, pid_t* pid) {
  sockaddr_un address;
  if (!FillAddress(socket_path, &address)) return false;
  ScopedSocket s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return false;
  if (connect(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  // The closing zero is not sent. MSG_NOSIGNAL makes a holder that has just gone an error here
  // instead of a SIGPIPE that ends the process.
  if (send(s.get(), kShowRequest, sizeof kShowRequest - 1, MSG_NOSIGNAL) < 0) return false;
  pollfd fd{s.get(), POLLIN, 0};
  if (poll(&fd, 1, kAnswerWaitMs) <= 0) return false;
  char answer[64] = {};
  const ssize_t got = recv(s.get(), answer, sizeof answer - 1, 0);
  if (got <= 0 || std::strncmp(answer, "shown ", 6) != 0) return false;
  const pid_t told = static_cast<pid_t>(std::strtol(answer + 6, nullptr, 10));
  // An answer without a usable number keeps the id read from the lock file.
  if (told > 0) *pid = told;
  return true;
}

}  // namespace

// Instances exclude each other only if they arrive at the same folder. The runtime folder is taken
// when its path is absolute and it is the user's own private one, otherwise the data folder; empty
// when neither can be had, which Take refuses.
std::string WatchLockFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && runtime[0] == '/' && IsOwnPrivateFolder(std::string(runtime) + "/")) {
    const std::string folder = std::string(runtime) + "/zephlink/";
    if (MakePrivateFolder(folder)) return folder;
  }
  std::string data = DataDirectory(DataDirectoryUse::kWrite);
  if (data.empty()) return {};
  if (data.back() != '/') data += '/';
  return data;
}

std::unique_ptr<WatchLock> WatchLock::Take(const std::string& folder, bool ask_to_show,
                                           Holder* holder) {
  *holder = {};
  if (folder.empty()) return nullptr;
  const int fd = OpenDataFile(folder + kWatchLockName, O_RDWR | O_CREAT);
  if (fd < 0) return nullptr;
  ScopedSocket lock_fd(fd);
  const std::string socket_path = folder + kWatchSocketName;
  // Does not wait for the holder. The kernel drops the lock when the holder's descriptor closes,
  // even if it was killed, so a leftover file blocks nobody.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    holder->pid = ReadPid(fd);
    if (ask_to_show) holder->shown = AskToShow(socket_path, &holder->pid);
    return nullptr;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    // The lock holds all the same; a second instance just cannot name us.
  }
  // The socket a holder before us left (it was killed) is stale: we hold the lock now.
  unlink(socket_path.c_str());
  ScopedSocket listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un address;
  if (listener.valid() && FillAddress(socket_path, &address)) {
    // bind creates the socket file under the umask, so this leaves it to the user alone. The umask
    // belongs to the whole process and is put back at once.
    const mode_t mask = umask(0077);
    const bool bound =
        bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(mask);
    if (!bound || listen(listener.get(), 4) != 0) listener.Close();
  } else {
    listener.Close();
  }
  return std::unique_ptr<WatchLock>(
      new WatchLock(std::move(lock_fd), socket_path, std::move(listener)));
}

WatchLock::WatchLock(ScopedSocket lock_fd, std::string socket_path, ScopedSocket listener)
    : lock_fd_(std::move(lock_fd)),
      socket_path_(std::move(socket_path)),
      listener_(std::move(listener)) {
  // Started in the body, once all members are made, as Serve uses them straight away.
  if (listener_.valid()) server_ = std::thread([this] { Serve(); });
}

WatchLock::~WatchLock() {
  // The thread is joined before its socket goes, which can take as long as an Answer under way.
  // The unlink comes while the lock is still held; later it could remove the next holder's socket.
  stop_.Raise();
  if (server_.joinable()) server_.join();
  if (listener_.valid()) unlink(socket_path_.c_str());
  // Closing the descriptor releases the lock; the file stays for the next holder.
}

void WatchLock::AnswerShowRequests(std::function<void()> on_show) {
  // Answer holds this mutex while it runs the handler, so once this returns the former handler is
  // no longer running.
  std::lock_guard lock(mu_);
  on_show_ = std::move(on_show);
}

void WatchLock::Serve() {
  while (!stop_.Raised()) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    // With a stop descriptor the wait has no limit, as raising it wakes the poll; without one the
    // flag is looked at every 200 ms.
    const int ready = poll(fds, stop_.fd() >= 0 ? 2 : 1, stop_.fd() >= 0 ? -1 : 200);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0 || (fds[0].revents & POLLIN) == 0) continue;
    // The listener does not block, so a caller that left between the poll and here cannot hold up
    // the thread.
    ScopedSocket connection(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.valid()) Answer(connection.get());
  }
}

void WatchLock::Answer(int connection) {
  // Only this user may ask (the folder is ours, but say so where it counts).
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid())
    return;
  pollfd fd{connection, POLLIN, 0};
  // Bounded, since a caller that connects and says nothing would keep out the others and the
  // destructor's join.
  if (poll(&fd, 1, kAnswerWaitMs) <= 0) return;
  char request[16] = {};
  const ssize_t got = recv(connection, request, sizeof request - 1, 0);
  if (got <= 0 || std::strcmp(request, kShowRequest) != 0) return;
  {
    std::lock_guard lock(mu_);
    // The answer below goes out even while no handler is set.
    if (on_show_) on_show_();
  }
  const std::string answer = "shown " + std::to_string(getpid()) + "\n";
  send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
}

}  // namespace zl
