// Owns one socket descriptor and closes it exactly once, on every path.
#pragma once

#include <unistd.h>

namespace zl {

class ScopedSocket {
 public:
  explicit ScopedSocket(int fd = -1) : fd_(fd) {}
  ScopedSocket(const ScopedSocket&) = delete;
  ScopedSocket& operator=(const ScopedSocket&) = delete;
  ScopedSocket(ScopedSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ScopedSocket& operator=(ScopedSocket&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~ScopedSocket() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace zl
