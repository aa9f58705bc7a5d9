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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>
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

// A socket filter for the raw socket of one echo handle: only echo replies with its identifier,
// and ICMP errors that quote an echo request with it, reach the socket. A raw socket is handed
// every ICMP packet of the host; without the filter the replies to other echoes in flight (the
// polling thread, a trace, other programs) fill its receive buffer while the thread waits for the
// processor, and the kernel then drops our own reply. The sequence is left to the reader, so the
// filter is set once for the socket's life; a late reply to an earlier echo of the same handle
// passes it and is told apart by its sequence. Packets are filtered from their IP header; our
// requests carry no IP options, so an error quotes a 20-byte header before our ICMP header.
std::vector<sock_filter> RawEchoFilter(uint16_t identifier) {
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
  jump_if(identifier, kAccept, kDrop);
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
  jump_if(identifier, kAccept, kDrop);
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

// Each raw handle has an identifier of its own, so its socket filter keeps out the replies of
// the process's other handles too. Started from the process id, as other tools do, so two
// processes rarely share one.
std::atomic<uint16_t> g_next_raw_identifier{static_cast<uint16_t>(getpid() & 0xFFFF)};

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

// One ICMP socket for the handle's life: the options every echo shares are set once, the TTL and
// type of service only when an echo asks for other values than the last, so a caller that keeps
// its handle pays the socket's set-up once. Used by one thread at a time.
class LinuxEchoHandle : public EchoHandle {
 public:
  LinuxEchoHandle(ScopedSocket socket, bool raw);
  int SendEcho(const EchoOptions& options, EchoReply* reply) override;

 private:
  // The options of the socket's life; 0, or the errno of the option the kernel refused.
  int SetUp();
  // TTL and type of service for the next echo, set where they differ from the last one's.
  bool SetHopOptions(uint8_t ttl, uint8_t tos);
  // Sends the packet; on a datagram socket an error that a late answer to an earlier echo left
  // pending is taken out of the way first. Returns 0 or the errno of the send.
  int Send(uint32_t destination, int64_t deadline);
  // Reads everything waiting on the socket; true once the answer to our echo was among it.
  bool ReceiveRaw(uint32_t destination, uint16_t sequence, IcmpAnswer* answer);
  bool ReceiveDatagram(bool error_pending, uint16_t sequence, IcmpAnswer* answer);
  bool DrainErrorQueue(uint16_t sequence, IcmpAnswer* answer);

  ScopedSocket fd_;
  bool raw_;
  uint16_t identifier_ = 0;  // raw sockets; on datagram sockets the kernel chooses it
  int setup_error_ = 0;
  int ttl_ = -1;  // as last set on the socket; -1 unknown
  int tos_ = -1;
  std::vector<uint8_t> packet_;
  std::vector<uint8_t> buffer_;
  // When the echo left and when the kernel took in its answer (CLOCK_REALTIME, microseconds);
  // the answer's 0 when the kernel did not say.
  int64_t sent_at_ = 0;
  int64_t received_at_ = 0;
};

LinuxEchoHandle::LinuxEchoHandle(ScopedSocket socket, bool raw)
    : fd_(std::move(socket)), raw_(raw) {
  if (raw_) identifier_ = g_next_raw_identifier.fetch_add(1, std::memory_order_relaxed);
  setup_error_ = SetUp();
}

int LinuxEchoHandle::SetUp() {
  int on = 1;
  // The echo goes out with the don't-fragment flag clear, as the API's option block says.
  int pmtu = IP_PMTUDISC_DONT;
  // The kernel stamps each packet as it arrives, so a round trip does not grow by the time this
  // thread takes to wake up on a busy machine.
  if (setsockopt(fd_.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
      setsockopt(fd_.get(), IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu) != 0) {
    return errno;
  }
  if (!raw_) {
    return setsockopt(fd_.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0 ? 0 : errno;
  }
  icmp_filter filter{};
  filter.data = ~((1u << kIcmpEchoReply) | (1u << kIcmpDestUnreach) | (1u << kIcmpSourceQuench) |
                  (1u << kIcmpTimeExceeded) | (1u << kIcmpParameterProblem));
  std::vector<sock_filter> program = RawEchoFilter(identifier_);
  sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
  if (setsockopt(fd_.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0 ||
      setsockopt(fd_.get(), SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) != 0) {
    return errno;
  }
  // What reached the socket before its filter did is someone else's: drop it, so the room it
  // takes is free for our answers.
  DiscardQueued(fd_.get());
  return 0;
}

bool LinuxEchoHandle::SetHopOptions(uint8_t ttl, uint8_t tos) {
  // `last` is what the socket has; unknown (-1) after a refusal, so the next echo sets it again.
  auto set = [this](int name, int value, int& last) {
    if (value == last) return true;
    last = -1;
    if (setsockopt(fd_.get(), IPPROTO_IP, name, &value, sizeof value) != 0) return false;
    last = value;
    return true;
  };
  return set(IP_TTL, ttl, ttl_) && set(IP_TOS, tos, tos_);
}

int LinuxEchoHandle::Send(uint32_t destination, int64_t deadline) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination;
  bool cleared = false;
  for (;;) {
    // The send time is read right before the call: what the call itself takes is part of the
    // trip, as it is for the answer's arrival stamp.
    sent_at_ = RealtimeMicroseconds();
    if (sendto(fd_.get(), packet_.data(), packet_.size(), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof to) >= 0) {
      return 0;
    }
    const int err = errno;
    if (err == EINTR && NowMicroseconds() < deadline) continue;
    // An ICMP error about an earlier echo of this socket that came after its time-out leaves
    // the socket's error set, and the kernel fails the next send with it once. It is not this
    // echo's answer: clear the queue of such late errors and send again, once. An error of
    // this send itself comes back the second time too.
    if (raw_ || cleared || err == EINTR) return err;
    cleared = true;
    IcmpAnswer none;
    DrainErrorQueue(0, &none);
    int pending = 0;
    socklen_t size = sizeof pending;
    getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &pending, &size);
  }
}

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
  if (options.destination.is_unspecified()) {
    reply->status = kIpDestHostUnreachable;
    return 0;
  }
  if (!options.destination.is_v4()) {
    reply->status = kIpBadDestination;
    return 0;
  }
  if (setup_error_ != 0) {
    reply->status = static_cast<uint32_t>(SocketErrorFromErrno(setup_error_));
    return 0;
  }
  if (!SetHopOptions(options.ttl, options.tos)) {
    reply->status = static_cast<uint32_t>(SocketErrorFromErrno(errno));
    return 0;
  }
  const uint16_t sequence = g_next_sequence.fetch_add(1, std::memory_order_relaxed);

  packet_.assign(kIcmpHeaderSize + options.data_size, 0);
  packet_[0] = kIcmpEchoRequest;
  packet_[4] = static_cast<uint8_t>(identifier_ >> 8);
  packet_[5] = static_cast<uint8_t>(identifier_ & 0xFF);
  packet_[6] = static_cast<uint8_t>(sequence >> 8);
  packet_[7] = static_cast<uint8_t>(sequence & 0xFF);
  uint16_t sum = InternetChecksum(packet_.data(), packet_.size());
  packet_[2] = static_cast<uint8_t>(sum >> 8);
  packet_[3] = static_cast<uint8_t>(sum & 0xFF);
  buffer_.resize(kIcmpHeaderSize + options.data_size + kReceiveSlack);

  received_at_ = 0;
  const int64_t start = NowMicroseconds();
  const int64_t deadline = start + int64_t{options.timeout_ms} * 1000;
  if (int err = Send(options.destination.v4(), deadline); err != 0) {
    reply->status = StatusFromLocalError(err);
    return 0;
  }

  IcmpAnswer answer;
  for (;;) {
    int64_t left = deadline - NowMicroseconds();
    if (left < 0) left = 0;
    timespec wait{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    pollfd pfd[2] = {{fd_.get(), POLLIN, 0}, {options.stop_fd, POLLIN, 0}};
    int ready = ppoll(pfd, options.stop_fd >= 0 ? 2 : 1, &wait, nullptr);
    if (ready < 0 && errno != EINTR) {
      reply->status = static_cast<uint32_t>(SocketErrorFromErrno(errno));
      return 0;
    }
    if (ready > 0 && pfd[0].revents != 0) {
      bool done = raw_ ? ReceiveRaw(options.destination.v4(), sequence, &answer)
                       : ReceiveDatagram((pfd[0].revents & POLLERR) != 0, sequence, &answer);
      if (done) break;
    }
    if (ready > 0 && pfd[1].revents != 0) {
      reply->status = kEchoStopped;
      return 0;
    }
    if (NowMicroseconds() >= deadline) break;
  }
  if (!answer.matched) {
    reply->status = kIpReqTimedOut;
    return 0;
  }
  reply->status = answer.status;
  reply->address = IpAddress::FromV4(answer.address);
  const RoundTrip trip = AnswerRoundTrip(sent_at_, received_at_, NowMicroseconds() - start);
  reply->rtt_us = trip.us;
  reply->rtt_ms = trip.ms;
  return 1;
}

bool LinuxEchoHandle::ReceiveRaw(uint32_t destination, uint16_t sequence, IcmpAnswer* answer) {
  const int fd = fd_.get();
  std::vector<uint8_t>& buffer = buffer_;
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
    *answer =
        ParseRawPacket(buffer.data(), static_cast<size_t>(n), destination, identifier_, sequence);
    if (answer->matched) {
      received_at_ = ArrivalStamp(msg);
      return true;
    }
  }
  return false;
}

bool LinuxEchoHandle::ReceiveDatagram(bool error_pending, uint16_t sequence, IcmpAnswer* answer) {
  const int fd = fd_.get();
  std::vector<uint8_t>& buffer = buffer_;
  // The error queue first, when the wake-up says it holds something: while it does, a plain
  // receive only fails with its errno.
  if (error_pending && DrainErrorQueue(sequence, answer)) return true;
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
      return DrainErrorQueue(sequence, answer);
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

bool LinuxEchoHandle::DrainErrorQueue(uint16_t sequence, IcmpAnswer* answer) {
  const int fd = fd_.get();
  std::vector<uint8_t>& buffer = buffer_;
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
  if (mode_ != IcmpSocketMode::kRaw) {
    if (ScopedSocket fd = OpenIcmpSocket(false); fd.valid()) {
      return std::make_unique<LinuxEchoHandle>(std::move(fd), false);
    }
  }
  if (mode_ != IcmpSocketMode::kDatagram) {
    if (ScopedSocket fd = OpenIcmpSocket(true); fd.valid()) {
      return std::make_unique<LinuxEchoHandle>(std::move(fd), true);
    }
  }
  return nullptr;
}

uint32_t RoundTripMilliseconds(int64_t microseconds) {
  if (microseconds < 1000) return 1;
  return static_cast<uint32_t>((microseconds + 500) / 1000);
}

RoundTrip AnswerRoundTrip(int64_t sent_at, int64_t received_at, int64_t woken) {
  int64_t trip = received_at - sent_at;
  if (received_at == 0 || trip < 0 || trip > woken) trip = woken;
  // Never 0: an answer that came back within the clock's resolution is still an answer. No echo
  // waits anywhere near the 71 minutes that fill the 32 bits, but a clock gone wrong is held there.
  trip = std::clamp<int64_t>(trip, 1, std::numeric_limits<uint32_t>::max());
  const auto us = static_cast<uint32_t>(trip);
  return {us, RoundTripMilliseconds(us)};
}

}  // namespace zl
