#include "serverlist/update_server_list.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/profile_file.h"
#include "platform/scoped_socket.h"
#include "platform/socket_error.h"
#include "serverlist/server_file.h"

namespace zl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReplyBufferSize = 8192;  // the reply never takes the last byte
constexpr char kSocketErrorStatus[] = "Socket error getting server list...";

// The port text as a plain decimal conversion reads it.
uint16_t PortNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  unsigned long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= 0xFFFF; ++i)
    value = value * 10 + static_cast<unsigned long>(text[i] - '0');
  return static_cast<uint16_t>(value);
}

const char* ConnectStatusText(int result) {
  switch (result) {
    case 0:
      return "Polling Servers";
    case kWsaInterrupted:
    case kWsaTimedOut:
      return "Timed out";
    case kWsaNetDown:
      return "Net down";
    case kWsaConnRefused:
      return "Refused";
    default:
      return "Error";
  }
}

// Runs ConnectThread and waits for it at most limit. A connect still pending then is broken
// off with shutdown(), which wakes the blocked connect; the descriptor itself is closed only
// after the thread has ended, so it can never be reused under the thread's feet.
// Returns the connect result, kWsaInterrupted for a broken-off attempt, or -1 when the thread
// could not be started.
int ConnectWithLimit(const ConnectRequest& request, std::chrono::milliseconds limit,
                     const StopSignal* stop) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  int result = 0;
  std::thread thread;
  try {
    thread = std::thread([&] {
      int r = ConnectThread(request);
      std::lock_guard lock(mu);
      result = r;
      done = true;
      cv.notify_all();
    });
  } catch (const std::system_error&) {
    return -1;
  }
  bool broken_off = false;
  {
    // In short steps when the caller may stop us: the connect thread alone signals the
    // condition.
    constexpr std::chrono::milliseconds kStopLook{50};
    const Clock::time_point deadline = Clock::now() + limit;
    std::unique_lock lock(mu);
    for (;;) {
      const Clock::time_point now = Clock::now();
      const Clock::time_point until =
          stop != nullptr ? std::min(deadline, now + kStopLook) : deadline;
      if (cv.wait_until(lock, until, [&] { return done; })) break;
      if (Clock::now() >= deadline || StopRaised(stop)) {
        broken_off = true;
        ::shutdown(request.socket, SHUT_RDWR);
        break;
      }
    }
  }
  thread.join();
  return broken_off ? kWsaInterrupted : result;
}

bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastSocketError(SocketErrorFromErrno(errno));
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

enum class ReplyEnd { kData, kNothingInTime, kNoBytes, kStopped };

// Reads until the peer closes, the buffer is full, or no more data came for the idle gap, all
// within the reply limit. The service may send its list in several segments, so one receive
// is not enough.
ReplyEnd ReadReply(int fd, const ServerListOptions& options, std::vector<char>* buffer,
                   size_t* received) {
  const Clock::time_point deadline = Clock::now() + options.reply_limit;
  const size_t capacity = buffer->size() - 1;
  bool peer_done = false;
  *received = 0;
  while (*received < capacity && !peer_done) {
    Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    Clock::duration wait = deadline - now;
    if (*received > 0 && options.idle_gap < wait) wait = options.idle_gap;
    auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    const int stop_fd = StopFd(options.stop);
    pollfd pfd[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    int ready = ::poll(pfd, stop_fd >= 0 ? 2 : 1, static_cast<int>(wait_ms));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (StopRaised(options.stop)) return ReplyEnd::kStopped;
    if (ready == 0) {
      if (*received > 0) break;  // the idle gap passed: the reply is complete
      continue;
    }
    ssize_t n = ::recv(fd, buffer->data() + *received, capacity - *received, 0);
    if (n > 0) {
      *received += static_cast<size_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      peer_done = true;  // closed, or reset: what came so far is the reply
    }
  }
  if (*received > 0) return ReplyEnd::kData;
  return peer_done ? ReplyEnd::kNoBytes : ReplyEnd::kNothingInTime;
}

}  // namespace

int ConnectThread(const ConnectRequest& request) {
  if (::connect(request.socket, request.address.get(), request.address.length) == 0) {
    SetLastSocketError(0);
    return 0;
  }
  // The send time-out also bounds a blocking connect; it then ends with EINPROGRESS.
  int error = errno == EINPROGRESS ? kWsaTimedOut : SocketErrorFromErrno(errno);
  SetLastSocketError(error);
  return error;
}

bool UpdateServerList(StatusLine& status, const Resolver& resolver,
                      const std::string& server_file_path, const ServerListOptions& options) {
  HostLookup lookup;
  IpAddress address;
  if (!resolver.GetHostByName(options.host, &lookup) ||
      !PickAddress(lookup.addresses, AddressFamily::kPreferV4, &address)) {
    status.SetStatusText("Failed hostname lookup...", true);
    return false;
  }
  ConnectRequest request;
  request.address = ToSocketAddress(address, PortNumber(options.port));

  status.SetStatusText("Checking login...", true);

  ScopedSocket sock(::socket(request.address.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!sock.valid()) {
    SetLastSocketError(SocketErrorFromErrno(errno));
    status.SetStatusText(kSocketErrorStatus, true);
    return false;
  }
  request.socket = sock.get();
  // A backstop, should the break-off ever fail to wake the connect: the wait below must end.
  auto backstop = options.connect_limit + std::chrono::seconds(1);
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(std::chrono::floor<std::chrono::seconds>(backstop).count());
  tv.tv_usec = static_cast<suseconds_t>((backstop % std::chrono::seconds(1)).count() * 1000);
  ::setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));

  int result = ConnectWithLimit(request, options.connect_limit, options.stop);
  if (StopRaised(options.stop)) return false;
  if (result < 0) {
    status.SetStatusText(kSocketErrorStatus, true);
    return false;
  }
  status.SetStatusText(ConnectStatusText(result), true);
  if (result != 0) {
    SetLastSocketError(result);
    status.SetStatusText(kSocketErrorStatus, true);
    return false;
  }

  if (!SendAll(sock.get(), kListRequestText)) {
    status.SetStatusText(kSocketErrorStatus, true);
    return false;
  }

  std::vector<char> buffer(kReplyBufferSize, '\0');
  size_t received = 0;
  ReplyEnd end = ReadReply(sock.get(), options, &buffer, &received);
  sock.Close();
  if (end == ReplyEnd::kStopped) return false;
  if (end == ReplyEnd::kNothingInTime) {
    status.SetStatusText("Timed out", true);
    return false;
  }

  ServerFileText file =
      BuildServerFileText(std::string_view(buffer.data(), received), options.domain_suffix);
  // An empty or unreadable reply must not cost the user the list they have.
  if (end == ReplyEnd::kNoBytes || file.entries == 0) {
    status.SetStatusText(kNoServersStatus, true);
    return false;
  }
  if (!ReplaceFileAtomically(server_file_path, file.contents)) {
    status.SetStatusText(kWriteFailedStatus, true);
    return false;
  }
  status.SetStatusText("Server list updated!", true);
  return true;
}

}  // namespace zl
