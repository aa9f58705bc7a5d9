// One route watch per user: a lock on a file of the user's own (flock, 0600, holding the
// holder's process id), and beside it a unix socket on which the holder answers another
// instance's "show yourself" (the window raises itself; the terminal's watch says its pid). The
// lock goes with the process however it ends; the socket is made again by the next holder.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/scoped_socket.h"
#include "platform/stop_signal.h"

namespace zl {

inline constexpr char kWatchLockName[] = "watch.lock";
inline constexpr char kWatchSocketName[] = "watch.sock";

// The folder of the lock and its socket, ending in '/': $XDG_RUNTIME_DIR/zephlink/ (a folder
// of this user's session), else the data folder; made 0700 when missing. Empty when neither can
// be made.
std::string WatchLockFolder();

class WatchLock {
 public:
  // What a second instance learns: who watches, and whether it was asked to show itself.
  struct Holder {
    pid_t pid = 0;  // 0: not known
    bool shown = false;
  };

  // Takes the lock in `folder` (ending in '/'). Null when another process holds it: *holder
  // says which (its pid, as the lock file holds it) and, when `ask_to_show`, whether it answered
  // the request to show itself. Null with holder->pid 0 also when the folder is unusable.
  static std::unique_ptr<WatchLock> Take(const std::string& folder, bool ask_to_show,
                                         Holder* holder);
  // Releases the lock and stops answering.
  ~WatchLock();
  WatchLock(const WatchLock&) = delete;
  WatchLock& operator=(const WatchLock&) = delete;

  // Answers requests to show itself on a thread of its own: `on_show` is called there (a window
  // hands it on to its own thread). Called once; until then requests are answered without it.
  void AnswerShowRequests(std::function<void()> on_show);

 private:
  WatchLock(ScopedSocket lock_fd, std::string socket_path, ScopedSocket listener);
  void Serve();
  void Answer(int connection);

  ScopedSocket lock_fd_;
  std::string socket_path_;
  ScopedSocket listener_;
  StopSignal stop_;
  std::mutex mu_;
  std::function<void()> on_show_;  // under mu_
  std::thread server_;
};

}  // namespace zl
