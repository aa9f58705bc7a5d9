// A scripted WHOIS server on 127.0.0.1 for tests: serves one connection on an ephemeral port,
// records the bytes the client sent, answers with the scripted pieces and then closes, resets,
// or stays silent. It stops by itself when the test is done with it, and never waits unbounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zl::test {

class FakeWhoisServer {
 public:
  enum class Ending { kClose, kReset, kStaySilent };
  struct Script {
    std::vector<std::string> pieces;  // sent one by one, `gap` apart
    std::chrono::milliseconds gap{0};
    Ending ending = Ending::kClose;
  };

  explicit FakeWhoisServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener_, 1);
    socklen_t length = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeWhoisServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  FakeWhoisServer(const FakeWhoisServer&) = delete;
  FakeWhoisServer& operator=(const FakeWhoisServer&) = delete;

  uint16_t port() const { return port_; }
  int connections() const { return connections_; }
  // The bytes the client sent, once it has sent its line (or the server gave up waiting).
  std::string Received() {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  static constexpr auto kStep = std::chrono::milliseconds(10);
  static constexpr int kMaxSteps = 1000;  // no wait of the server lasts beyond 10 s

  bool WaitFor(int fd, short events) {
    for (int i = 0; i < kMaxSteps && !stop_; ++i) {
      pollfd p{fd, events, 0};
      if (::poll(&p, 1, static_cast<int>(kStep.count())) > 0) return true;
    }
    return false;
  }

  void Serve() {
    if (!WaitFor(listener_, POLLIN)) return;
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    ++connections_;
    ReadQuery(fd);
    for (size_t i = 0; i < script_.pieces.size() && !stop_; ++i) {
      if (i > 0) std::this_thread::sleep_for(script_.gap);
      const std::string& piece = script_.pieces[i];
      if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
    }
    if (script_.ending == Ending::kStaySilent) {
      for (int i = 0; i < kMaxSteps && !stop_; ++i) std::this_thread::sleep_for(kStep);
    } else if (script_.ending == Ending::kReset) {
      linger hard{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    ::close(fd);
  }

  void ReadQuery(int fd) {
    std::string got;
    char chunk[512];
    while (got.find("\r\n") == std::string::npos && got.size() < 4096 && WaitFor(fd, POLLIN)) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      got.append(chunk, static_cast<size_t>(n));
    }
    std::lock_guard lock(mu_);
    received_ = got;
  }

  Script script_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mu_;
  std::string received_;
  std::thread thread_;
};

// A loopback port with nobody listening on it: connecting there is refused.
inline uint16_t ClosedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
  socklen_t length = sizeof at;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
  ::close(fd);
  return ntohs(at.sin_port);
}

// A listener on 127.0.0.1 whose accept queue is full: the kernel drops the SYNs of every further
// connection, so a connect there hangs as it would towards a blackholed server.
class BlackholedLoopbackListener {
 public:
  BlackholedLoopbackListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener_, 0) != 0)
      return;
    socklen_t length = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
    // Fill the queue, connection by connection, until one stays pending (bounded).
    for (int i = 0; i < 8 && !ready_; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 500) == 1) {
        fillers_.push_back(fd);
      } else {
        ::close(fd);
        ready_ = !fillers_.empty();
      }
    }
  }
  ~BlackholedLoopbackListener() { Release(); }
  BlackholedLoopbackListener(const BlackholedLoopbackListener&) = delete;
  BlackholedLoopbackListener& operator=(const BlackholedLoopbackListener&) = delete;

  bool ready() const { return ready_; }
  uint16_t port() const { return port_; }

  // Closes the port: a connect still hanging there is refused at its next SYN, which the kernel
  // resends 1 s, 3 s, 7 s, 15 s, ... after the first. One thread at a time.
  void Release() {
    for (int fd : fillers_) ::close(fd);
    fillers_.clear();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
  }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  bool ready_ = false;
  std::vector<int> fillers_;
};

}  // namespace zl::test
