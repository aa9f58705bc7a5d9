#include "platform/linux_echo_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
// After netinet/in.h, whose definitions the kernel headers then leave alone.
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/icmp_packet.h"
#include "platform/internet_checksum.h"
#include "platform/scoped_socket.h"
#include "platform/socket_error.h"
#include "platform/socket_timestamp.h"
#include "platform/status_code.h"

namespace zl {
namespace {

// The largest echo payload one IPv4 datagram can carry: 65535 - 20 (IP) - 8 (ICMP).
constexpr uint32_t kMaxEchoData = 65507;
// Room for an IP header with options plus an ICMP error quoting one, beyond the echo data.
constexpr size_t kReceiveSlack = 256;
// Packets read per wake-up before the time-out is looked at again: a raw socket sees every ICMP
// packet of the host, and a steady stream of other hosts' packets must not keep us reading past
// our own time-out.
constexpr int kPacketsPerWake = 64;

// A socket filter for the raw socket of one echo: only its echo reply, and ICMP errors that
// quote it, reach the socket. A raw socket is handed every ICMP packet of the host; without the
// filter the replies to other echoes in flight (the polling thread, a trace, other programs) fill
// its receive buffer while the thread waits for the processor, and the kernel then drops our own
// reply. Packets are filtered from their IP header; our requests carry no IP options, so an error
// quotes a 20-byte header before our ICMP header.
std::vector<sock_filter> RawEchoFilter(uint16_t identifier, uint16_t sequence) {
  constexpr uint32_t kQuotedIcmp = kIcmpHeaderSize + kIpMinHeaderSize;
  std::vector<sock_filter> p;
  // Jumps name their targets by index; the offsets are worked out when the program is whole.
  struct Jump {
    size_t at;
    int if_true, if_false;
  };
  std::vector<Jump> jumps;
  enum : int { kNext, kAccept, kDrop, kError, kQuote };
  auto load = [&](uint16_t code, uint32_t k) { p.push_back(BPF_STMT(code, k)); };
  auto jump_if = [&](uint32_t value, int if_true, int if_false) {
    jumps.push_back({p.size(), if_true, if_false});
    p.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 0));
  };
  // X = length of the IP header; A = ICMP type.
  load(BPF_LDX | BPF_B | BPF_MSH, 0);
  load(BPF_LD | BPF_B | BPF_IND, 0);
  // An echo reply: ours by identifier and sequence.
  jump_if(kIcmpEchoReply, kNext, kError);
  load(BPF_LD | BPF_H | BPF_IND, 4);
  jump_if(identifier, kNext, kDrop);
  load(BPF_LD | BPF_H | BPF_IND, 6);
  jump_if(sequence, kAccept, kDrop);
  // An error of one of the four kinds an echo can get ...
  const size_t error_at = p.size();
  jump_if(kIcmpDestUnreach, kQuote, kNext);
  jump_if(kIcmpSourceQuench, kQuote, kNext);
  jump_if(kIcmpTimeExceeded, kQuote, kNext);
  jump_if(kIcmpParameterProblem, kNext, kDrop);
  const size_t quote_at = p.size();
  // ... quoting a 20-byte IPv4 header of an ICMP packet ...
  load(BPF_LD | BPF_B | BPF_IND, kIcmpHeaderSize);
  jump_if(0x45, kNext, kDrop);
  load(BPF_LD | BPF_B | BPF_IND, kIcmpHeaderSize + 9);
  jump_if(IPPROTO_ICMP, kNext, kDrop);
  // ... that was our echo request.
  load(BPF_LD | BPF_B | BPF_IND, kQuotedIcmp);
  jump_if(kIcmpEchoRequest, kNext, kDrop);
  load(BPF_LD | BPF_H | BPF_IND, kQuotedIcmp + 4);
  jump_if(identifier, kNext, kDrop);
  load(BPF_LD | BPF_H | BPF_IND, kQuotedIcmp + 6);
  jump_if(sequence, kAccept, kDrop);
  const size_t accept_at = p.size();
  load(BPF_RET | BPF_K, 0xFFFF);
  const size_t drop_at = p.size();
  load(BPF_RET | BPF_K, 0);

  auto target = [&](int label, size_t at) -> size_t {
    switch (label) {
      case kNext:
        return at + 1;
      case kQuote:
        return quote_at;
      case kAccept:
        return accept_at;
      case kDrop:
        return drop_at;
      case kError:
        return error_at;
    }
    return drop_at;
  };
  for (const Jump& j : jumps) {
    p[j.at].jt = static_cast<uint8_t>(target(j.if_true, j.at) - j.at - 1);
    p[j.at].jf = static_cast<uint8_t>(target(j.if_false, j.at) - j.at - 1);
  }
  return p;
}

// Empties a socket's receive queue. Bounded: the queue holds at most what its buffer had room
// for, and nothing new can join it unfiltered.
void DiscardQueued(int fd) {
  uint8_t scrap[64];
  for (int i = 0; i < 4096; ++i) {
    ssize_t n = recv(fd, scrap, sizeof scrap, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && errno != EINTR) return;
  }
}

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

class LinuxEchoHandle : public EchoHandle {
 public:
  explicit LinuxEchoHandle(bool raw) : raw_(raw) {}
  int SendEcho(const EchoOptions& options, EchoReply* reply) override;

 private:
  // Reads everything waiting on the socket; true once the answer to our echo was among it.
  bool ReceiveRaw(int fd, std::vector<uint8_t>& buffer, uint32_t destination, uint16_t sequence,
                  IcmpAnswer* answer);
  bool ReceiveDatagram(int fd, std::vector<uint8_t>& buffer, uint16_t sequence, IcmpAnswer* answer);
  bool DrainErrorQueue(int fd, std::vector<uint8_t>& buffer, uint16_t sequence, IcmpAnswer* answer);

  bool raw_;
  // When the kernel took in the answer (CLOCK_REALTIME, microseconds), 0 when it did not say.
  int64_t received_at_ = 0;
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
  // Address 0 is no destination, though Linux would deliver it to this machine and answer.
  if (options.destination == 0) {
    reply->status = kIpDestHostUnreachable;
    return 0;
  }
  ScopedSocket fd = OpenIcmpSocket(raw_);
  if (!fd.valid()) {
    reply->status = static_cast<uint32_t>(SocketErrorFromErrno(errno));
    return 0;
  }
  const uint16_t sequence = g_next_sequence.fetch_add(1, std::memory_order_relaxed);
  const uint16_t identifier = RawIdentifier();
  int ttl = options.ttl;
  int tos = options.tos;
  // The echo goes out with the don't-fragment flag clear, as the API's option block says.
  int pmtu = IP_PMTUDISC_DONT;
  int on = 1;
  // The kernel stamps each packet as it arrives, so a round trip does not grow by the time this
  // thread takes to wake up on a busy machine.
  bool ok = setsockopt(fd.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0 &&
            setsockopt(fd.get(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0 &&
            setsockopt(fd.get(), IPPROTO_IP, IP_TOS, &tos, sizeof tos) == 0 &&
            setsockopt(fd.get(), IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu) == 0;
  if (ok && raw_) {
    icmp_filter filter{};
    filter.data = ~((1u << kIcmpEchoReply) | (1u << kIcmpDestUnreach) | (1u << kIcmpSourceQuench) |
                    (1u << kIcmpTimeExceeded) | (1u << kIcmpParameterProblem));
    std::vector<sock_filter> program = RawEchoFilter(identifier, sequence);
    sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
    ok = setsockopt(fd.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0 &&
         setsockopt(fd.get(), SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) == 0;
    // What reached the socket before its filter did is someone else's: drop it, so the room
    // it takes is free for our answer.
    if (ok) DiscardQueued(fd.get());
  } else if (ok) {
    ok = setsockopt(fd.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0;
  }
  if (!ok) {
    reply->status = static_cast<uint32_t>(SocketErrorFromErrno(errno));
    return 0;
  }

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
  received_at_ = 0;
  const int64_t sent_at = RealtimeMicroseconds();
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
  IcmpAnswer answer;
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
  // The kernel's arrival stamp against the time taken just before the send; where there is no
  // stamp, or the wall clock was set meanwhile, the steady clock after the wake-up.
  int64_t round_trip = received_at_ - sent_at;
  const int64_t woken = NowMicroseconds() - start;
  if (received_at_ == 0 || round_trip < 0 || round_trip > woken) round_trip = woken;
  reply->rtt_ms = RoundTripMilliseconds(round_trip);
  return 1;
}

bool LinuxEchoHandle::ReceiveRaw(int fd, std::vector<uint8_t>& buffer, uint32_t destination,
                                 uint16_t sequence, IcmpAnswer* answer) {
  for (int i = 0; i < kPacketsPerWake; ++i) {
    alignas(cmsghdr) char control[64];
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // nothing more waiting (or a transient error): keep waiting for ours
    }
    *answer = ParseRawPacket(buffer.data(), static_cast<size_t>(n), destination, RawIdentifier(),
                             sequence);
    if (answer->matched) {
      received_at_ = ArrivalStamp(msg);
      return true;
    }
  }
  return false;
}

bool LinuxEchoHandle::ReceiveDatagram(int fd, std::vector<uint8_t>& buffer, uint16_t sequence,
                                      IcmpAnswer* answer) {
  // The error queue first: while it holds an entry a plain receive only fails with its errno.
  if (DrainErrorQueue(fd, buffer, sequence, answer)) return true;
  for (int i = 0; i < kPacketsPerWake; ++i) {
    sockaddr_in from{};
    alignas(cmsghdr) char control[64];
    iovec iov{buffer.data(), buffer.size()};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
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
      received_at_ = ArrivalStamp(msg);
      return true;
    }
  }
  return false;
}

bool LinuxEchoHandle::DrainErrorQueue(int fd, std::vector<uint8_t>& buffer, uint16_t sequence,
                                      IcmpAnswer* answer) {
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
      received_at_ = ArrivalStamp(msg);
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

uint32_t RoundTripMilliseconds(int64_t microseconds) {
  if (microseconds < 1000) return 1;
  return static_cast<uint32_t>((microseconds + 500) / 1000);
}

}  // namespace zl
