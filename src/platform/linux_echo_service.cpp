#include "platform/linux_echo_service.h"

#include <arpa/inet.h>
#include <netinet/icmp6.h>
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

#include "platform/icmp6_packet.h"
#include "platform/icmp6_status.h"
#include "platform/icmp_packet.h"
#include "platform/internet_checksum.h"
#include "platform/random_bits.h"
#include "platform/raw_echo_filter.h"
#include "platform/scoped_socket.h"
#include "platform/socket_address.h"
#include "platform/socket_error.h"
#include "platform/socket_timestamp.h"
#include "platform/status_code.h"

namespace zl {
namespace {

// The largest echo payload one IPv4 datagram can carry: 65535 - 20 (IP) - 8 (ICMP).
constexpr uint32_t kMaxEchoData = 65507;
// The same for IPv6, whose payload length leaves out its own header: 65535 - 8 (ICMPv6).
constexpr uint32_t kMaxEcho6Data = 65527;
// Room for an IP header with options plus an ICMP error quoting one, beyond the echo data.
constexpr size_t kReceiveSlack = 256;
// Packets read per wake-up before the time-out is looked at again: a raw socket sees every ICMP
// packet of the host, and a steady stream of other hosts' packets must not keep us reading past
// our own time-out.
constexpr int kPacketsPerWake = 64;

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
// this process share a sequence number (the raw socket path also shares one identifier). It
// starts at random.
std::atomic<uint16_t> g_next_sequence{RandomSixteenBits()};

// Each raw socket has an identifier of its own, so its socket filter keeps out the replies of
// the process's other handles too. Started at random, so two processes rarely share one and no
// one off the host can know it.
std::atomic<uint16_t> g_next_raw_identifier{RandomSixteenBits()};

int64_t NowMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// What a received packet means for the echo being waited for, with its sender.
struct EchoAnswer {
  bool matched = false;
  uint32_t status = 0;
  IpAddress address;
};

// One ICMP socket of a handle, of one family and kind, with the hop options last set on it.
struct IcmpSocket {
  ScopedSocket fd = ScopedSocket();
  bool v6 = false;
  bool raw = false;
  uint16_t identifier = 0;  // raw sockets; on datagram sockets the kernel chooses it
  int setup_error = 0;      // 0, or the errno of the option the kernel refused
  int ttl = -1;             // as last set on the socket; -1 unknown
  int tos = -1;

  bool valid() const { return fd.valid(); }
};

// The options of a socket's life; 0, or the errno of the option the kernel refused.
int SetUp(IcmpSocket& s) {
  const int fd = s.fd.get();
  int on = 1;
  // The kernel stamps each packet as it arrives, so a round trip does not grow by the time this
  // thread takes to wake up on a busy machine.
  if (setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) return errno;
  std::vector<sock_filter> program;
  if (!s.v6) {
    // The echo goes out with the don't-fragment flag clear, as the API's option block says.
    // IPv6 has no such flag: routers never fragment, and the host's own default stands.
    int pmtu = IP_PMTUDISC_DONT;
    if (setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu) != 0) return errno;
    if (!s.raw) return setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0 ? 0 : errno;
    icmp_filter filter{};
    filter.data = ~((1u << kIcmpEchoReply) | (1u << kIcmpDestUnreach) | (1u << kIcmpSourceQuench) |
                    (1u << kIcmpTimeExceeded) | (1u << kIcmpParameterProblem));
    if (setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) return errno;
    program = RawEchoFilter(s.identifier);
  } else {
    if (!s.raw) {
      return setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on) == 0 ? 0 : errno;
    }
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    for (uint8_t type : {kIcmp6EchoReply, kIcmp6DestUnreach, kIcmp6PacketTooBig, kIcmp6TimeExceeded,
                         kIcmp6ParameterProblem}) {
      ICMP6_FILTER_SETPASS(type, &filter);
    }
    if (setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0) return errno;
    program = RawEcho6Filter(s.identifier);
  }
  sock_fprog fprog{static_cast<unsigned short>(program.size()), program.data()};
  if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog) != 0) return errno;
  // What reached the socket before its filter did is someone else's: drop it, so the room it
  // takes is free for our answers.
  DiscardQueued(fd);
  return 0;
}

// An ICMP socket of the family, of the kinds the mode allows: a datagram socket where the
// group range lets us have one, else raw. Invalid when neither opens; *error then says why
// (the first refusal: the datagram socket's where one was tried, which is the one the README
// tells users to allow).
IcmpSocket OpenIcmpSocket(IcmpSocketMode mode, bool v6, int* error) {
  const int family = v6 ? AF_INET6 : AF_INET;
  const int protocol = v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};
  *error = 0;
  for (bool raw : {false, true}) {
    if (raw ? mode == IcmpSocketMode::kDatagram : mode == IcmpSocketMode::kRaw) continue;
    IcmpSocket s;
    s.fd = ScopedSocket(socket(family, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, protocol));
    if (!s.valid()) {
      if (*error == 0) *error = errno;
      continue;
    }
    s.v6 = v6;
    s.raw = raw;
    if (raw) s.identifier = g_next_raw_identifier.fetch_add(1, std::memory_order_relaxed);
    s.setup_error = SetUp(s);
    return s;
  }
  return IcmpSocket{};
}

// One ICMP socket per family for the handle's life, the IPv4 one opened with the handle and the
// IPv6 one at the first IPv6 echo: the options every echo shares are set once, the hop limit and
// type of service only when an echo asks for other values than the last, so a caller that keeps
// its handle pays the socket's set-up once. Used by one thread at a time.
class LinuxEchoHandle : public EchoHandle {
 public:
  LinuxEchoHandle(IcmpSocketMode mode, IcmpSocket opened) : mode_(mode) {
    const bool v6 = opened.v6;
    sockets_[v6 ? 1 : 0] = std::move(opened);
  }
  int SendEcho(const EchoOptions& options, EchoReply* reply) override;

 private:
  // The socket of the family, opened now where it is not yet; null when it cannot be, with
  // the errno in *error.
  IcmpSocket* SocketFor(bool v6, int* error);
  // Hop limit and type of service for the next echo, set where they differ from the last one's.
  bool SetHopOptions(IcmpSocket& s, uint8_t ttl, uint8_t tos);
  // Sends the packet; on a datagram socket an error that a late answer to an earlier echo left
  // pending is taken out of the way first. Returns 0 or the errno of the send.
  int Send(IcmpSocket& s, const SocketAddress& to, int64_t deadline);
  // Reads everything waiting on the socket; true once the answer to our echo was among it.
  bool ReceiveRaw(IcmpSocket& s, const IpAddress& destination, uint16_t sequence,
                  EchoAnswer* answer);
  bool ReceiveDatagram(IcmpSocket& s, bool error_pending, const IpAddress& destination,
                       uint16_t sequence, EchoAnswer* answer);
  // Empties the error queue; true once an answer to our echo (to `destination`) was in it.
  bool DrainErrorQueue(IcmpSocket& s, const IpAddress& destination, uint16_t sequence,
                       EchoAnswer* answer);

  IcmpSocketMode mode_;
  IcmpSocket sockets_[2];  // IPv4, IPv6
  std::vector<uint8_t> packet_;
  std::vector<uint8_t> buffer_;
  // When the echo left and when the kernel took in its answer (CLOCK_REALTIME, microseconds);
  // the answer's 0 when the kernel did not say.
  int64_t sent_at_ = 0;
  int64_t received_at_ = 0;
};

IcmpSocket* LinuxEchoHandle::SocketFor(bool v6, int* error) {
  IcmpSocket& s = sockets_[v6 ? 1 : 0];
  // Not remembered when it fails: a shortage of descriptors passes, and a socket that can never
  // be had costs one refused call per echo.
  if (!s.valid()) s = OpenIcmpSocket(mode_, v6, error);
  return s.valid() ? &s : nullptr;
}

bool LinuxEchoHandle::SetHopOptions(IcmpSocket& s, uint8_t ttl, uint8_t tos) {
  // `last` is what the socket has; unknown (-1) after a refusal, so the next echo sets it again.
  auto set = [&s](int level, int name, int value, int& last) {
    if (value == last) return true;
    last = -1;
    if (setsockopt(s.fd.get(), level, name, &value, sizeof value) != 0) return false;
    last = value;
    return true;
  };
  if (s.v6) {
    return set(IPPROTO_IPV6, IPV6_UNICAST_HOPS, ttl, s.ttl) &&
           set(IPPROTO_IPV6, IPV6_TCLASS, tos, s.tos);
  }
  return set(IPPROTO_IP, IP_TTL, ttl, s.ttl) && set(IPPROTO_IP, IP_TOS, tos, s.tos);
}

int LinuxEchoHandle::Send(IcmpSocket& s, const SocketAddress& to, int64_t deadline) {
  bool cleared = false;
  for (;;) {
    // The send time is read right before the call: what the call itself takes is part of the
    // trip, as it is for the answer's arrival stamp.
    sent_at_ = RealtimeMicroseconds();
    if (sendto(s.fd.get(), packet_.data(), packet_.size(), 0, to.get(), to.length) >= 0) {
      return 0;
    }
    const int err = errno;
    if (err == EINTR && NowMicroseconds() < deadline) continue;
    // An ICMP error about an earlier echo of this socket that came after its time-out leaves
    // the socket's error set, and the kernel fails the next send with it once. It is not this
    // echo's answer: clear the queue of such late errors and send again, once. An error of
    // this send itself comes back the second time too.
    if (s.raw || cleared || err == EINTR) return err;
    cleared = true;
    EchoAnswer none;
    DrainErrorQueue(s, IpAddress(), 0, &none);
    int pending = 0;
    socklen_t size = sizeof pending;
    getsockopt(s.fd.get(), SOL_SOCKET, SO_ERROR, &pending, &size);
  }
}

int LinuxEchoHandle::SendEcho(const EchoOptions& options, EchoReply* reply) {
  if (reply == nullptr) return 0;
  *reply = EchoReply{};
  const bool v6 = !options.destination.is_v4();
  // IP_TTL refuses 0; the echo API has no answer for it other than a bad option.
  if (options.ttl == 0) {
    reply->status = kIpBadOption;
    return 0;
  }
  if (options.data_size > (v6 ? kMaxEcho6Data : kMaxEchoData)) {
    reply->status = kIpBadReq;
    return 0;
  }
  // Address 0 (or ::) is no destination, though Linux would deliver it to this machine and
  // answer.
  if (options.destination.is_unspecified()) {
    reply->status = kIpDestHostUnreachable;
    return 0;
  }
  int open_error = 0;
  IcmpSocket* socket = SocketFor(v6, &open_error);
  if (socket == nullptr) {
    reply->status = static_cast<uint32_t>(SocketErrorFromErrno(open_error));
    return 0;
  }
  IcmpSocket& s = *socket;
  if (s.setup_error != 0) {
    reply->status = static_cast<uint32_t>(SocketErrorFromErrno(s.setup_error));
    return 0;
  }
  if (!SetHopOptions(s, options.ttl, options.tos)) {
    reply->status = static_cast<uint32_t>(SocketErrorFromErrno(errno));
    return 0;
  }
  const uint16_t sequence = g_next_sequence.fetch_add(1, std::memory_order_relaxed);

  packet_.assign(kIcmpHeaderSize + options.data_size, 0);
  packet_[0] = v6 ? kIcmp6EchoRequest : kIcmpEchoRequest;
  packet_[4] = static_cast<uint8_t>(s.identifier >> 8);
  packet_[5] = static_cast<uint8_t>(s.identifier & 0xFF);
  packet_[6] = static_cast<uint8_t>(sequence >> 8);
  packet_[7] = static_cast<uint8_t>(sequence & 0xFF);
  // The ICMPv6 checksum covers the IPv6 addresses, which the kernel picks: it fills it in.
  if (!v6) {
    uint16_t sum = InternetChecksum(packet_.data(), packet_.size());
    packet_[2] = static_cast<uint8_t>(sum >> 8);
    packet_[3] = static_cast<uint8_t>(sum & 0xFF);
  }
  buffer_.resize(kIcmpHeaderSize + options.data_size + kReceiveSlack);

  received_at_ = 0;
  const int64_t start = NowMicroseconds();
  const int64_t deadline = start + int64_t{options.timeout_ms} * 1000;
  if (int err = Send(s, ToSocketAddress(options.destination, 0), deadline); err != 0) {
    reply->status = EchoStatusFromLocalError(err);
    return 0;
  }

  EchoAnswer answer;
  for (;;) {
    int64_t left = deadline - NowMicroseconds();
    if (left < 0) left = 0;
    timespec wait{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    pollfd pfd[2] = {{s.fd.get(), POLLIN, 0}, {options.stop_fd, POLLIN, 0}};
    int ready = ppoll(pfd, options.stop_fd >= 0 ? 2 : 1, &wait, nullptr);
    if (ready < 0 && errno != EINTR) {
      reply->status = static_cast<uint32_t>(SocketErrorFromErrno(errno));
      return 0;
    }
    if (ready > 0 && pfd[0].revents != 0) {
      bool done = s.raw ? ReceiveRaw(s, options.destination, sequence, &answer)
                        : ReceiveDatagram(s, (pfd[0].revents & POLLERR) != 0,
                                          options.destination, sequence, &answer);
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
  reply->address = answer.address;
  const RoundTrip trip = AnswerRoundTrip(sent_at_, received_at_, NowMicroseconds() - start);
  reply->rtt_us = trip.us;
  reply->rtt_ms = trip.ms;
  return 1;
}

bool LinuxEchoHandle::ReceiveRaw(IcmpSocket& s, const IpAddress& destination, uint16_t sequence,
                                 EchoAnswer* answer) {
  const int fd = s.fd.get();
  std::vector<uint8_t>& buffer = buffer_;
  for (int i = 0; i < kPacketsPerWake; ++i) {
    sockaddr_storage from{};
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
      return false;  // nothing more waiting (or a transient error): keep waiting for ours
    }
    const size_t size = std::min(static_cast<size_t>(n), buffer.size());
    if (s.v6) {
      // The sender is not in the message: IPv6 raw sockets keep the header and name it in
      // msg_name, with the interface of a link-local sender.
      IpAddress sender;
      if (!FromSocketAddress(reinterpret_cast<sockaddr*>(&from), msg.msg_namelen, &sender)) {
        continue;
      }
      const Icmp6Answer parsed = ParseRawIcmp6Packet(buffer.data(), size, sender.bytes(),
                                                     destination.bytes(), s.identifier, sequence);
      if (!parsed.matched) continue;
      *answer = {true, parsed.status, sender};
    } else {
      const IcmpAnswer parsed =
          ParseRawPacket(buffer.data(), size, destination.v4(), s.identifier, sequence);
      if (!parsed.matched) continue;
      *answer = {true, parsed.status, IpAddress::FromV4(parsed.address)};
    }
    received_at_ = ArrivalStamp(msg);
    return true;
  }
  return false;
}

bool LinuxEchoHandle::ReceiveDatagram(IcmpSocket& s, bool error_pending,
                                      const IpAddress& destination, uint16_t sequence,
                                      EchoAnswer* answer) {
  const int fd = s.fd.get();
  std::vector<uint8_t>& buffer = buffer_;
  const uint8_t reply_type = s.v6 ? kIcmp6EchoReply : kIcmpEchoReply;
  // The error queue first, when the wake-up says it holds something: while it does, a plain
  // receive only fails with its errno.
  if (error_pending && DrainErrorQueue(s, destination, sequence, answer)) return true;
  for (int i = 0; i < kPacketsPerWake; ++i) {
    sockaddr_storage from{};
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
      return DrainErrorQueue(s, destination, sequence, answer);
    }
    const uint8_t* icmp = buffer.data();
    IpAddress sender;
    // The kernel hands the socket every echo reply that carries its identifier, from whoever
    // sent it: only the destination's own is the answer.
    if (static_cast<size_t>(n) >= kIcmpHeaderSize && icmp[0] == reply_type &&
        Read16(icmp + 6) == sequence &&
        FromSocketAddress(reinterpret_cast<sockaddr*>(&from), msg.msg_namelen, &sender) &&
        sender.bytes() == destination.bytes()) {
      *answer = {true, kIpSuccess, sender};
      received_at_ = ArrivalStamp(msg);
      return true;
    }
  }
  return false;
}

// The sock_extended_err of an error queue message, with the sender of the ICMP error it carries
// (the "offender"); null when the message has none.
const sock_extended_err* ExtendedError(msghdr& msg, IpAddress* offender) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    const bool ours = (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
                      (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR);
    if (!ours || c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err))) continue;
    const auto* ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
    // The offender follows the error as a sockaddr_in or sockaddr_in6, as much of one as the
    // message has room for.
    sockaddr_storage from{};
    const size_t room = c->cmsg_len - CMSG_LEN(sizeof(sock_extended_err));
    std::memcpy(&from, SO_EE_OFFENDER(ee), std::min(room, sizeof from));
    if (!FromSocketAddress(reinterpret_cast<sockaddr*>(&from), room, offender)) {
      *offender = IpAddress();
    }
    return ee;
  }
  return nullptr;
}

bool LinuxEchoHandle::DrainErrorQueue(IcmpSocket& s, const IpAddress& destination,
                                      uint16_t sequence, EchoAnswer* answer) {
  const int fd = s.fd.get();
  std::vector<uint8_t>& buffer = buffer_;
  const uint8_t icmp_origin = s.v6 ? SO_EE_ORIGIN_ICMP6 : SO_EE_ORIGIN_ICMP;
  bool found = false;
  // Bounded: the queue holds at most a few entries (its socket memory limit), and each read
  // removes one.
  for (int i = 0; i < 64; ++i) {
    alignas(cmsghdr) char control[512];
    sockaddr_storage original_destination{};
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
    IpAddress offender;
    const sock_extended_err* ee = ExtendedError(msg, &offender);
    // The queued data is our own echo request as sent (the kernel chose its identifier), and
    // the message names where it was going, which must be where this echo went.
    const size_t size = std::min(static_cast<size_t>(n), buffer.size());
    IpAddress went_to;
    const bool ours = (s.v6 ? IsOurEcho6(buffer.data(), size, -1, sequence)
                            : IsOurEcho(buffer.data(), size, -1, sequence)) &&
                      FromSocketAddress(reinterpret_cast<sockaddr*>(&original_destination),
                                        msg.msg_namelen, &went_to) &&
                      went_to.bytes() == destination.bytes();
    if (ee == nullptr || !ours) continue;
    if (ee->ee_origin == icmp_origin) {
      const uint32_t status = s.v6 ? StatusFromIcmp6Error(ee->ee_type, ee->ee_code)
                                   : StatusFromIcmpError(ee->ee_type, ee->ee_code);
      *answer = {true, status, offender};
      received_at_ = ArrivalStamp(msg);
      found = true;
    } else if (ee->ee_origin == SO_EE_ORIGIN_LOCAL) {
      *answer = {true, EchoStatusFromLocalError(static_cast<int>(ee->ee_errno)), IpAddress()};
      found = true;
    }
  }
  return found;
}

}  // namespace

// An error this host itself found with the echo (no route, too big) in the API's numbering,
// where it has a number for it; else the socket library's error number.
uint32_t EchoStatusFromLocalError(int err) {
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

std::unique_ptr<EchoHandle> LinuxEchoService::Open() {
  // The IPv4 socket now, as ever; the IPv6 one at the first IPv6 echo. A host where no IPv4
  // ICMP socket opens may still have an IPv6 one, and the handle then serves that family.
  if (mode_ == IcmpSocketMode::kHelper) return helper_.Open();
  int error = 0;
  for (bool v6 : {false, true}) {
    if (IcmpSocket s = OpenIcmpSocket(mode_, v6, &error); s.valid()) {
      return std::make_unique<LinuxEchoHandle>(mode_, std::move(s));
    }
  }
  // The datagram socket refused by the group range, and no raw socket for an ordinary user:
  // the helper sends the echoes. Only then, so that no helper runs where none is needed.
  if (mode_ == IcmpSocketMode::kAuto && (error == EACCES || error == EPERM)) return helper_.Open();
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
