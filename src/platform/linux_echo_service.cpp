#include "platform/linux_echo_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
// After netinet/in.h, whose definitions the kernel headers then leave alone.
#include <linux/errqueue.h>
#include <linux/icmp.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/internet_checksum.h"
#include "platform/scoped_socket.h"
#include "platform/socket_error.h"
#include "platform/status_code.h"

namespace zl {
namespace {

constexpr uint8_t kIcmpEchoReply = 0;
constexpr uint8_t kIcmpDestUnreach = 3;
constexpr uint8_t kIcmpSourceQuench = 4;
constexpr uint8_t kIcmpEchoRequest = 8;
constexpr uint8_t kIcmpTimeExceeded = 11;
constexpr uint8_t kIcmpParameterProblem = 12;
constexpr size_t kIcmpHeaderSize = 8;
constexpr size_t kIpMinHeaderSize = 20;
// The largest echo payload one IPv4 datagram can carry: 65535 - 20 (IP) - 8 (ICMP).
constexpr uint32_t kMaxEchoData = 65507;
// Room for an IP header with options plus an ICMP error quoting one, beyond the echo data.
constexpr size_t kReceiveSlack = 256;
// Packets read per wake-up before the time-out is looked at again: a raw socket sees every ICMP
// packet of the host, and a steady stream of other hosts' packets must not keep us reading past
// our own time-out.
constexpr int kPacketsPerWake = 64;

// Echoes of every thread and every handle draw from one counter, so no two echoes in flight in
// this process share a sequence number (the raw socket path also shares one identifier).
std::atomic<uint16_t> g_next_sequence{1};

uint16_t RawIdentifier() { return static_cast<uint16_t>(getpid() & 0xFFFF); }

ScopedSocket OpenIcmpSocket(bool raw) {
  return ScopedSocket(socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP));
}

int64_t NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t Read32Raw(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;  // stays in network byte order
}

// An error this host itself found with the echo (no route, too big) in the API's numbering,
// where it has a number for it; else the socket library's error number.
uint32_t StatusFromLocalError(int err) {
  switch (err) {
    case ENETUNREACH:
      return kIpDestNetUnreachable;
    case EHOSTUNREACH:
      return kIpDestHostUnreachable;
    case EMSGSIZE:
      return kIpPacketTooBig;
    default:
      return static_cast<uint32_t>(SocketErrorFromErrno(err));
  }
}

// What one received packet means for the echo being waited for.
struct Answer {
  bool matched = false;
  uint32_t status = 0;
  uint32_t address = 0;
};

// A quoted echo request (the first 8 bytes of ICMP the error carries) is ours when its sequence
// is; identifier -1 skips that check (datagram sockets, where the kernel chose it).
bool IsOurEcho(const uint8_t* icmp, size_t size, int identifier, uint16_t sequence) {
  if (size < kIcmpHeaderSize || icmp[0] != kIcmpEchoRequest) return false;
  if (identifier >= 0 && Read16(icmp + 4) != identifier) return false;
  return Read16(icmp + 6) == sequence;
}

// One packet from a raw socket: IP header, then ICMP.
Answer ParseRawPacket(const uint8_t* packet, size_t size, uint32_t destination, uint16_t identifier,
                      uint16_t sequence) {
  Answer answer;
  if (size < kIpMinHeaderSize) return answer;
  size_t ihl = size_t{packet[0] & 0x0Fu} * 4;
  if (ihl < kIpMinHeaderSize || size < ihl + kIcmpHeaderSize) return answer;
  const uint8_t* icmp = packet + ihl;
  size_t icmp_size = size - ihl;
  // Raw sockets see packets before ICMP itself has checked them.
  if (InternetChecksum(icmp, icmp_size) != 0) return answer;
  uint32_t source = Read32Raw(packet + 12);
  uint8_t type = icmp[0];
  if (type == kIcmpEchoReply) {
    if (Read16(icmp + 4) != identifier || Read16(icmp + 6) != sequence) return answer;
    answer = {true, kIpSuccess, source};
    return answer;
  }
  if (type != kIcmpDestUnreach && type != kIcmpSourceQuench && type != kIcmpTimeExceeded &&
      type != kIcmpParameterProblem) {
    return answer;
  }
  const uint8_t* quoted = icmp + kIcmpHeaderSize;
  size_t quoted_size = icmp_size - kIcmpHeaderSize;
  if (quoted_size < kIpMinHeaderSize) return answer;
  size_t quoted_ihl = size_t{quoted[0] & 0x0Fu} * 4;
  if (quoted_ihl < kIpMinHeaderSize || quoted_size < quoted_ihl + kIcmpHeaderSize) return answer;
  if (quoted[9] != IPPROTO_ICMP || Read32Raw(quoted + 16) != destination) return answer;
  if (!IsOurEcho(quoted + quoted_ihl, quoted_size - quoted_ihl, identifier, sequence)) {
    return answer;
  }
  answer = {true, StatusFromIcmpError(type, icmp[1]), source};
  return answer;
}

class LinuxEchoHandle : public EchoHandle {
 public:
  explicit LinuxEchoHandle(bool raw) : raw_(raw) {}
  int SendEcho(const EchoOptions& options, EchoReply* reply) override;

 private:
  // Reads everything waiting on the socket; true once the answer to our echo was among it.
  bool ReceiveRaw(int fd, std::vector<uint8_t>& buffer, uint32_t destination, uint16_t sequence,
                  Answer* answer);
  bool ReceiveDatagram(int fd, std::vector<uint8_t>& buffer, uint16_t sequence, Answer* answer);
  bool DrainErrorQueue(int fd, std::vector<uint8_t>& buffer, uint16_t sequence, Answer* answer);

  bool raw_;
};

int LinuxEchoHandle::SendEcho(const EchoOptions& options, EchoReply* reply) {
  if (reply == nullptr) return 0;
  *reply = EchoReply{};
  // IP_TTL refuses 0; the echo API has no answer for it other than a bad option.
  if (options.ttl == 0) {
    reply->status = kIpBadOption;
    return 0;
  }
  if (options.data_size > kMaxEchoData) {
    reply->status = kIpBadReq;
    return 0;
  }
  ScopedSocket fd = OpenIcmpSocket(raw_);
  if (!fd.valid()) {
    reply->status = static_cast<uint32_t>(SocketErrorFromErrno(errno));
    return 0;
  }
  int ttl = options.ttl;
  int tos = options.tos;
  // The echo goes out with the don't-fragment flag clear, as the API's option block says.
  int pmtu = IP_PMTUDISC_DONT;
  int on = 1;
  bool ok = setsockopt(fd.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0 &&
            setsockopt(fd.get(), IPPROTO_IP, IP_TOS, &tos, sizeof tos) == 0 &&
            setsockopt(fd.get(), IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu) == 0;
  if (ok && raw_) {
    icmp_filter filter{};
    filter.data = ~((1u << kIcmpEchoReply) | (1u << kIcmpDestUnreach) | (1u << kIcmpSourceQuench) |
                    (1u << kIcmpTimeExceeded) | (1u << kIcmpParameterProblem));
    ok = setsockopt(fd.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0;
  } else if (ok) {
    ok = setsockopt(fd.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0;
  }
  if (!ok) {
    reply->status = static_cast<uint32_t>(SocketErrorFromErrno(errno));
    return 0;
  }

  const uint16_t sequence = g_next_sequence.fetch_add(1, std::memory_order_relaxed);
  const uint16_t identifier = RawIdentifier();
  std::vector<uint8_t> packet(kIcmpHeaderSize + options.data_size, 0);
  packet[0] = kIcmpEchoRequest;
  packet[4] = static_cast<uint8_t>(identifier >> 8);
  packet[5] = static_cast<uint8_t>(identifier & 0xFF);
  packet[6] = static_cast<uint8_t>(sequence >> 8);
  packet[7] = static_cast<uint8_t>(sequence & 0xFF);
  uint16_t sum = InternetChecksum(packet.data(), packet.size());
  packet[2] = static_cast<uint8_t>(sum >> 8);
  packet[3] = static_cast<uint8_t>(sum & 0xFF);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = options.destination;
  const int64_t start = NowMicroseconds();
  const int64_t deadline = start + int64_t{options.timeout_ms} * 1000;
  ssize_t sent;
  do {
    sent = sendto(fd.get(), packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to);
  } while (sent < 0 && errno == EINTR && NowMicroseconds() < deadline);
  if (sent < 0) {
    reply->status = StatusFromLocalError(errno);
    return 0;
  }

  std::vector<uint8_t> buffer(kIcmpHeaderSize + options.data_size + kReceiveSlack);
  Answer answer;
  for (;;) {
    int64_t left = deadline - NowMicroseconds();
    if (left < 0) left = 0;
    timespec wait{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    pollfd pfd{fd.get(), POLLIN, 0};
    int ready = ppoll(&pfd, 1, &wait, nullptr);
    if (ready < 0 && errno != EINTR) {
      reply->status = static_cast<uint32_t>(SocketErrorFromErrno(errno));
      return 0;
    }
    if (ready > 0) {
      bool done = raw_ ? ReceiveRaw(fd.get(), buffer, options.destination, sequence, &answer)
                       : ReceiveDatagram(fd.get(), buffer, sequence, &answer);
      if (done) break;
    }
    if (NowMicroseconds() >= deadline) break;
  }
  if (!answer.matched) {
    reply->status = kIpReqTimedOut;
    return 0;
  }
  reply->status = answer.status;
  reply->address = answer.address;
  reply->rtt_ms = RoundTripMilliseconds(NowMicroseconds() - start);
  return 1;
}

bool LinuxEchoHandle::ReceiveRaw(int fd, std::vector<uint8_t>& buffer, uint32_t destination,
                                 uint16_t sequence, Answer* answer) {
  for (int i = 0; i < kPacketsPerWake; ++i) {
    ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // nothing more waiting (or a transient error): keep waiting for ours
    }
    *answer = ParseRawPacket(buffer.data(), static_cast<size_t>(n), destination, RawIdentifier(),
                             sequence);
    if (answer->matched) return true;
  }
  return false;
}

bool LinuxEchoHandle::ReceiveDatagram(int fd, std::vector<uint8_t>& buffer, uint16_t sequence,
                                      Answer* answer) {
  // The error queue first: while it holds an entry a plain receive only fails with its errno.
  if (DrainErrorQueue(fd, buffer, sequence, answer)) return true;
  for (int i = 0; i < kPacketsPerWake; ++i) {
    sockaddr_in from{};
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      // EAGAIN: nothing left. Anything else is a pending ICMP error reported through the error
      // queue, which is read next time round.
      return DrainErrorQueue(fd, buffer, sequence, answer);
    }
    const uint8_t* icmp = buffer.data();
    if (static_cast<size_t>(n) >= kIcmpHeaderSize && icmp[0] == kIcmpEchoReply &&
        Read16(icmp + 6) == sequence) {
      *answer = {true, kIpSuccess, from.sin_addr.s_addr};
      return true;
    }
  }
  return false;
}

bool LinuxEchoHandle::DrainErrorQueue(int fd, std::vector<uint8_t>& buffer, uint16_t sequence,
                                      Answer* answer) {
  bool found = false;
  // Bounded: the queue holds at most a few entries (its socket memory limit), and each read
  // removes one.
  for (int i = 0; i < 64; ++i) {
    alignas(cmsghdr) char control[512];
    sockaddr_in original_destination{};
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_name = &original_destination;
    msg.msg_namelen = sizeof original_destination;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (found) continue;  // keep draining, the first answer stands
    const sock_extended_err* ee = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) {
        ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
      }
    }
    // The queued data is our own echo request as sent; the kernel chose its identifier.
    if (ee == nullptr || !IsOurEcho(buffer.data(), static_cast<size_t>(n), -1, sequence)) {
      continue;
    }
    if (ee->ee_origin == SO_EE_ORIGIN_ICMP) {
      sockaddr_in offender{};
      std::memcpy(&offender, SO_EE_OFFENDER(ee), sizeof offender);
      *answer = {true, StatusFromIcmpError(ee->ee_type, ee->ee_code),
                 offender.sin_family == AF_INET ? offender.sin_addr.s_addr : 0u};
      found = true;
    } else if (ee->ee_origin == SO_EE_ORIGIN_LOCAL) {
      uint32_t status = StatusFromLocalError(static_cast<int>(ee->ee_errno));
      *answer = {true, status, 0};
      found = true;
    }
  }
  return found;
}

}  // namespace

std::unique_ptr<EchoHandle> LinuxEchoService::Open() {
  if (mode_ != IcmpSocketMode::kRaw && OpenIcmpSocket(false).valid()) {
    return std::make_unique<LinuxEchoHandle>(false);
  }
  if (mode_ != IcmpSocketMode::kDatagram && OpenIcmpSocket(true).valid()) {
    return std::make_unique<LinuxEchoHandle>(true);
  }
  return nullptr;
}

uint32_t StatusFromIcmpError(uint8_t type, uint8_t code) {
  switch (type) {
    case kIcmpDestUnreach:
      switch (code) {
        case 0:   // network unreachable
        case 6:   // destination network unknown
        case 9:   // network administratively prohibited
        case 11:  // network unreachable for this type of service
          return kIpDestNetUnreachable;
        case 2:
          return kIpDestProtUnreachable;
        case 3:
          return kIpDestPortUnreachable;
        case 4:
          return kIpPacketTooBig;
        case 5:
          return kIpBadRoute;  // source route failed
        default:
          // host unreachable or unknown, isolated, prohibited, filtered, precedence: the host
          // cannot be reached, whatever the router's reason
          return kIpDestHostUnreachable;
      }
    case kIcmpTimeExceeded:
      return code == 1 ? kIpTtlExpiredReassem : kIpTtlExpiredTransit;
    case kIcmpParameterProblem:
      return kIpParamProblem;
    case kIcmpSourceQuench:
      return kIpSourceQuench;
    default:
      return kIpGeneralFailure;
  }
}

uint32_t RoundTripMilliseconds(int64_t microseconds) {
  if (microseconds < 1000) return 1;
  return static_cast<uint32_t>((microseconds + 500) / 1000);
}

}  // namespace zl
