#include "hostinfo/whois_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

#include "hostinfo/whois_request.h"
#include "platform/scoped_socket.h"
#include "platform/socket_address.h"
#include "platform/socket_error.h"

namespace zl {
namespace {

using Clock = std::chrono::steady_clock;

void SetErrorFromErrno() { SetLastSocketError(SocketErrorFromErrno(errno)); }

// A step's own limit, cut to what is left of the whole query's.
std::chrono::milliseconds Within(std::chrono::milliseconds limit, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), limit);
}

// Waits until the socket is ready for `events` (POLLIN: data, the server's close, or an error
// for recv to report; POLLOUT: a connect that has finished). False with the error set when the
// limit ran out, the caller stopped the wait or the wait itself failed.
bool WaitReady(int fd, short events, std::chrono::milliseconds limit, const StopSignal* stop) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (StopRaised(stop)) {
      SetLastSocketError(kWsaInterrupted);
      return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p[2] = {{fd, events, 0}, {StopFd(stop), POLLIN, 0}};
    const int n =
        ::poll(p, StopFd(stop) >= 0 ? 2 : 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (n > 0 && p[1].revents != 0) continue;  // stopped: said above
    if (n > 0) return true;
    if (n == 0) {
      SetLastSocketError(kWsaTimedOut);
      return false;
    }
    if (errno != EINTR) {
      SetErrorFromErrno();
      return false;
    }
  }
}

// Connects within limit: the attempt runs non-blocking and is given up, as timed out, when it
// has not finished by then. The socket is blocking again afterwards.
bool Connect(int fd, const SocketAddress& to, std::chrono::milliseconds limit,
             const StopSignal* stop) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    SetErrorFromErrno();
    return false;
  }
  if (::connect(fd, to.get(), to.length) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      SetErrorFromErrno();
      return false;
    }
    if (!WaitReady(fd, POLLOUT, limit, stop)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      SetErrorFromErrno();
      return false;
    }
    if (error != 0) {
      SetLastSocketError(SocketErrorFromErrno(error));
      return false;
    }
  }
  if (::fcntl(fd, F_SETFL, flags) != 0) {
    SetErrorFromErrno();
    return false;
  }
  return true;
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL: a server that has already closed must give an error, not end the program.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetErrorFromErrno();
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int WhoisQuery(const Resolver& resolver, const std::string& server, const std::string& host,
               char* buffer, size_t size, const WhoisLimits& limits) {
  if (buffer == nullptr || size == 0) {
    SetLastSocketError(kWsaFault);
    return -1;
  }
  buffer[0] = '\0';

  std::string domain;
  if (!WhoisDomain(resolver, host, &domain)) return -1;
  const std::optional<std::string> query = WhoisQueryLine(domain);
  if (!query) {
    SetLastSocketError(WhoisDomainRefusal(domain));
    return -1;
  }
  // The WHOIS server is reached over whichever family its name gives, IPv4 first.
  IpAddress address;
  if (!ResolveDestination(resolver, server, &address)) return -1;
  const SocketAddress to = ToSocketAddress(address, limits.port);
  const Clock::time_point deadline = Clock::now() + limits.total_limit;

  ScopedSocket socket(::socket(to.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) SetErrorFromErrno();
  if (!socket.valid() ||
      !Connect(socket.get(), to, Within(limits.connect_limit, deadline), limits.stop) ||
      !SendAll(socket.get(), *query)) {
    return -1;
  }
  if (!WaitReady(socket.get(), POLLIN, Within(limits.reply_wait, deadline), limits.stop)) return -1;

  // The count goes back as an int, so never gather more than an int can tell.
  const size_t room = std::min(size - 1, static_cast<size_t>(INT_MAX));
  size_t gathered = 0;
  while (gathered < room) {
    const ssize_t n = ::recv(socket.get(), buffer + gathered, room - gathered, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetErrorFromErrno();
      // A connection that breaks before any answer is a failed query, not an empty answer.
      if (gathered == 0) return -1;
      break;
    }
    if (n == 0) break;  // the server has said all it will say
    gathered += static_cast<size_t>(n);
    if (gathered < room &&
        !WaitReady(socket.get(), POLLIN, Within(limits.reply_wait, deadline), limits.stop))
      break;
  }
  buffer[gathered] = '\0';
  return static_cast<int>(gathered);
}

}  // namespace zl
