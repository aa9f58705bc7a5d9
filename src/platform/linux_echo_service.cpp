#include "platform/linux_echo_service.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
// After netinet/in.h, whose definitions the kernel headers then leave alone.
#include <linux/errqueue.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "platform/echo_in_flight.h"
#include "platform/icmp6_packet.h"
#include "platform/icmp6_status.h"
#include "platform/icmp_packet.h"
#include "platform/internet_checksum.h"
#include "platform/random_bits.h"
#include "platform/raw_echo_filter.h"
#include "platform/scoped_socket.h"
#include "platform/socket_address.h"
#include "platform/socket_error.h"
#include "platform/socket_message.h"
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

// One ICMP socket of a handle, of one family and kind, with the hop options last set on it and
// the echoes in flight on it.
struct IcmpSocket {
  ScopedSocket fd = ScopedSocket();
  bool v6 = false;
  bool raw = false;
  uint16_t identifier = 0;  // raw sockets; on datagram sockets the kernel chooses it
  int setup_error = 0;      // 0, or the errno of the option the kernel refused
  int ttl = -1;             // as last set on the socket; -1 unknown
  int tos = -1;
  EchoInFlight in_flight;

  bool valid() const { return fd.valid(); }
};

// The options of a socket's life; 0, or the errno of the option the kernel refused.
int SetUp(IcmpSocket& s) {
  const int fd = s.fd.get();
  int on = 1;
  // The kernel stamps each packet as it arrives, so a round trip does not grow by the time this
  // thread takes to wake up on a busy machine.
  if (setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) return errno;
  if (!s.v6) {
    // The echo goes out with the don't-fragment flag clear, as the API's option block says.
    // IPv6 has no such flag: routers never fragment, and the host's own default stands.
    int pmtu = IP_PMTUDISC_DONT;
    if (setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu) != 0) return errno;
  }
  if (s.raw) return AttachRawEchoFilter(fd, s.v6, s.identifier);
  const bool set = s.v6 ? setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on) == 0
                        : setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) == 0;
  return set ? 0 : errno;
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
// its handle pays the socket's set-up once. Many echoes may be in flight on each socket, told
// apart by their sequence; SendEcho posts one and waits for it. Used by one thread at a time.
class LinuxEchoHandle : public EchoHandle {
 public:
  LinuxEchoHandle(IcmpSocketMode mode, IcmpSocket opened) : mode_(mode) {
    const bool v6 = opened.v6;
    sockets_[v6 ? 1 : 0] = std::move(opened);
  }
  int SendEcho(const EchoOptions& options, EchoReply* reply) override;
  void PostEcho(uint64_t token, const EchoOptions& options) override;
  bool NextFinished(uint32_t wait_ms, int stop_fd, FinishedEcho* done) override;
  size_t Outstanding() const override {
    return finished_.size() + sockets_[0].in_flight.size() + sockets_[1].in_flight.size();
  }

 private:
  // At most this many echoes in flight on a handle; one more fails at once (no resources).
  static constexpr size_t kMaxInFlight = 4096;

  enum class Waited { kTimeUp, kReady, kStopped, kFailed };

  // Sends the echo, or finishes it at once where it cannot go out. `own`: SendEcho's, kept
  // apart from the asynchronous side's whatever their tokens.
  void Start(uint64_t token, bool own, const EchoOptions& options);
  void Finish(bool own, const FinishedEcho& done) {
    (own ? own_finished_ : finished_).push_back(done);
  }
  // The socket of the family, opened now where it is not yet; null when it cannot be, with
  // the errno in *error.
  IcmpSocket* SocketFor(bool v6, int* error);
  // Hop limit and type of service for the next echo, set where they differ from the last one's.
  bool SetHopOptions(IcmpSocket& s, uint8_t ttl, uint8_t tos);
  // Sends the packet; on a datagram socket an error that a late answer to an earlier echo left
  // pending is taken out of the way first. Returns 0 or the errno of the send.
  int Send(IcmpSocket& s, const SocketAddress& to, InFlightEcho* echo);
  // Waits for the sockets (at most until `until`, steady microseconds) and reads what came,
  // then ends what timed out. kFailed: the wait itself failed, with its errno in *error.
  Waited Wait(int64_t until, int stop_fd, int* error);
  // Read everything waiting on the socket, finishing the echoes it answers.
  void ReceiveRaw(IcmpSocket& s);
  void ReceiveDatagram(IcmpSocket& s, bool error_pending);
  void DrainErrorQueue(IcmpSocket& s);
  // Ends the echo in flight with its answer; its round trip from the kernel's arrival stamp
  // (0: none).
  void Answered(IcmpSocket& s, EchoInFlight::Entry it, uint32_t status, const IpAddress& from,
                int64_t received_at);
  void Expire();
  // Takes SendEcho's finished echo of `token` out; false when it has not finished.
  bool TakeOwnFinished(uint64_t token, FinishedEcho* done);
  int64_t NextDeadline() const;

  IcmpSocketMode mode_;
  IcmpSocket sockets_[2];                  // IPv4, IPv6
  std::deque<FinishedEcho> finished_;      // the asynchronous side's, in the order they ended
  std::deque<FinishedEcho> own_finished_;  // SendEcho's (one at a time)
  uint64_t next_own_token_ = 1;
  std::vector<uint8_t> packet_;
  std::vector<uint8_t> buffer_;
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

int LinuxEchoHandle::Send(IcmpSocket& s, const SocketAddress& to, InFlightEcho* echo) {
  bool cleared = false;
  for (;;) {
    // The send time is read right before the call: what the call itself takes is part of the
    // trip, as it is for the answer's arrival stamp.
    echo->start = NowMicroseconds();
    echo->sent_at = RealtimeMicroseconds();
    if (sendto(s.fd.get(), packet_.data(), packet_.size(), 0, to.get(), to.length) >= 0) {
      return 0;
    }
    const int err = errno;
    if (err == EINTR && NowMicroseconds() < echo->deadline) continue;
    // An ICMP error about an earlier echo of this socket leaves the socket's error set, and the
    // kernel fails the next send with it once. It is not this echo's answer: read the queue of
    // errors (answering the echoes in flight they belong to) and send again, once. An error of
    // this send itself comes back the second time too.
    if (s.raw || cleared || err == EINTR) return err;
    cleared = true;
    DrainErrorQueue(s);
    int pending = 0;
    socklen_t size = sizeof pending;
    getsockopt(s.fd.get(), SOL_SOCKET, SO_ERROR, &pending, &size);
  }
}

void LinuxEchoHandle::Start(uint64_t token, bool own, const EchoOptions& options) {
  auto fail = [&](uint32_t status) { Finish(own, {token, 0, EchoReply{{}, status, 0, 0}}); };
  const bool v6 = !options.destination.is_v4();
  // IP_TTL refuses 0; the echo API has no answer for it other than a bad option.
  if (options.ttl == 0) return fail(kIpBadOption);
  if (options.data_size > (v6 ? kMaxEcho6Data : kMaxEchoData)) return fail(kIpBadReq);
  // Address 0 (or ::) is no destination, though Linux would deliver it to this machine and
  // answer.
  if (options.destination.is_unspecified()) return fail(kIpDestHostUnreachable);
  int open_error = 0;
  IcmpSocket* socket = SocketFor(v6, &open_error);
  if (socket == nullptr) return fail(static_cast<uint32_t>(SocketErrorFromErrno(open_error)));
  IcmpSocket& s = *socket;
  if (s.setup_error != 0) return fail(static_cast<uint32_t>(SocketErrorFromErrno(s.setup_error)));
  if (sockets_[0].in_flight.size() + sockets_[1].in_flight.size() >= kMaxInFlight) {
    return fail(kIpNoResources);
  }
  if (!SetHopOptions(s, options.ttl, options.tos)) {
    return fail(static_cast<uint32_t>(SocketErrorFromErrno(errno)));
  }
  // A sequence that no echo in flight on this socket has; one is always free, as at most
  // kMaxInFlight of the 65536 are taken.
  const uint16_t sequence = s.in_flight.FreeSequence(g_next_sequence);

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
  // Room for the largest answer any echo in flight may get.
  buffer_.resize(std::max(buffer_.size(), kIcmpHeaderSize + options.data_size + kReceiveSlack));

  InFlightEcho echo;
  echo.token = token;
  echo.own = own;
  echo.destination = options.destination;
  echo.deadline = NowMicroseconds() + int64_t{options.timeout_ms} * 1000;
  if (int err = Send(s, ToSocketAddress(options.destination, 0), &echo); err != 0) {
    return fail(EchoStatusFromLocalError(err));
  }
  echo.deadline = echo.start + int64_t{options.timeout_ms} * 1000;
  s.in_flight.Add(sequence, echo);
}

void LinuxEchoHandle::Answered(IcmpSocket& s, EchoInFlight::Entry it, uint32_t status,
                               const IpAddress& from, int64_t received_at) {
  const InFlightEcho& echo = it->second;
  FinishedEcho done;
  done.token = echo.token;
  done.answers = 1;
  done.reply.status = status;
  done.reply.address = from;
  const RoundTrip trip = AnswerRoundTrip(echo.sent_at, received_at, NowMicroseconds() - echo.start);
  done.reply.rtt_us = trip.us;
  done.reply.rtt_ms = trip.ms;
  Finish(echo.own, done);
  s.in_flight.Erase(it);
}

void LinuxEchoHandle::Expire() {
  const int64_t now = NowMicroseconds();
  for (IcmpSocket& s : sockets_) {
    s.in_flight.Expire(now, [this](const InFlightEcho& echo) {
      Finish(echo.own, {echo.token, 0, EchoReply{{}, kIpReqTimedOut, 0, 0}});
    });
  }
}

int64_t LinuxEchoHandle::NextDeadline() const {
  int64_t next = -1;
  for (const IcmpSocket& s : sockets_) {
    const int64_t deadline = s.in_flight.NextDeadline();
    if (deadline >= 0 && (next < 0 || deadline < next)) next = deadline;
  }
  return next;
}

LinuxEchoHandle::Waited LinuxEchoHandle::Wait(int64_t until, int stop_fd, int* error) {
  int64_t left = until - NowMicroseconds();
  if (left < 0) left = 0;
  timespec wait{static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
  pollfd pfd[3] = {
      {sockets_[0].fd.get(), POLLIN, 0}, {sockets_[1].fd.get(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
  const int ready = ppoll(pfd, 3, &wait, nullptr);
  if (ready < 0 && errno != EINTR) {
    *error = errno;
    return Waited::kFailed;
  }
  for (int i = 0; ready > 0 && i < 2; ++i) {
    if (pfd[i].revents == 0) continue;
    IcmpSocket& s = sockets_[i];
    if (s.raw) {
      ReceiveRaw(s);
    } else {
      ReceiveDatagram(s, (pfd[i].revents & POLLERR) != 0);
    }
  }
  Expire();
  if (ready > 0 && stop_fd >= 0 && pfd[2].revents != 0) return Waited::kStopped;
  return ready > 0 ? Waited::kReady : Waited::kTimeUp;
}

bool LinuxEchoHandle::TakeOwnFinished(uint64_t token, FinishedEcho* done) {
  for (auto it = own_finished_.begin(); it != own_finished_.end(); ++it) {
    if (it->token != token) continue;
    *done = *it;
    own_finished_.erase(it);
    return true;
  }
  return false;
}

void LinuxEchoHandle::PostEcho(uint64_t token, const EchoOptions& options) {
  Start(token, false, options);
}

bool LinuxEchoHandle::NextFinished(uint32_t wait_ms, int stop_fd, FinishedEcho* done) {
  const int64_t until = NowMicroseconds() + int64_t{wait_ms} * 1000;
  for (;;) {
    if (!finished_.empty()) {
      *done = finished_.front();
      finished_.pop_front();
      return true;
    }
    if (sockets_[0].in_flight.empty() && sockets_[1].in_flight.empty()) return false;
    const int64_t now = NowMicroseconds();
    if (now >= until && wait_ms > 0) return false;
    int64_t next = NextDeadline();
    int64_t wake = wait_ms == 0 ? now : until;
    if (next >= 0 && next < wake) wake = next;
    int error = 0;
    const Waited waited = Wait(wake, stop_fd, &error);
    if (waited == Waited::kStopped || waited == Waited::kFailed) {
      // Whatever did finish in the meantime is still handed out first.
      if (!finished_.empty()) continue;
      return false;
    }
    if (wait_ms == 0 && finished_.empty()) return false;
  }
}

int LinuxEchoHandle::SendEcho(const EchoOptions& options, EchoReply* reply) {
  if (reply == nullptr) return 0;
  *reply = EchoReply{};
  const uint64_t token = next_own_token_++;
  Start(token, true, options);
  FinishedEcho done;
  for (;;) {
    if (TakeOwnFinished(token, &done)) {
      *reply = done.reply;
      return done.answers;
    }
    IcmpSocket& s = sockets_[options.destination.is_v4() ? 0 : 1];
    const auto mine = s.in_flight.FindOwn(token);
    int error = 0;
    const Waited waited = Wait(mine->second.deadline, options.stop_fd, &error);
    if (waited != Waited::kStopped && waited != Waited::kFailed) continue;
    // An answer that came with the stop still counts; else the echo is given up.
    if (TakeOwnFinished(token, &done)) {
      *reply = done.reply;
      return done.answers;
    }
    if (const auto left = s.in_flight.FindOwn(token); left != s.in_flight.end()) {
      s.in_flight.Erase(left);
    }
    reply->status = waited == Waited::kStopped ? kEchoStopped
                                               : static_cast<uint32_t>(SocketErrorFromErrno(error));
    return 0;
  }
}

void LinuxEchoHandle::ReceiveRaw(IcmpSocket& s) {
  const int fd = s.fd.get();
  for (int i = 0; i < kPacketsPerWake; ++i) {
    SocketMessage msg;
    const ssize_t n = msg.Receive(fd, buffer_.data(), buffer_.size());
    if (n < 0) return;  // nothing more waiting (or a transient error)
    const size_t size = std::min(static_cast<size_t>(n), buffer_.size());
    uint16_t sequence = 0;
    if (!(s.v6 ? AnsweredSequence6(buffer_.data(), size, &sequence)
               : AnsweredSequence(buffer_.data(), size, &sequence))) {
      continue;
    }
    const auto it = s.in_flight.Find(sequence);
    if (it == s.in_flight.end()) continue;  // late, or another socket's
    const IpAddress& destination = it->second.destination;
    if (s.v6) {
      // The sender is not in the message: IPv6 raw sockets keep the header and name it in
      // msg_name, with the interface of a link-local sender.
      IpAddress sender;
      if (!msg.Address(&sender)) continue;
      const Icmp6Answer parsed = ParseRawIcmp6Packet(buffer_.data(), size, sender.bytes(),
                                                     destination.bytes(), s.identifier, sequence);
      if (!parsed.matched) continue;
      Answered(s, it, parsed.status, sender, msg.Arrival());
    } else {
      const IcmpAnswer parsed =
          ParseRawPacket(buffer_.data(), size, destination.v4(), s.identifier, sequence);
      if (!parsed.matched) continue;
      Answered(s, it, parsed.status, IpAddress::FromV4(parsed.address), msg.Arrival());
    }
  }
}

void LinuxEchoHandle::ReceiveDatagram(IcmpSocket& s, bool error_pending) {
  const int fd = s.fd.get();
  const uint8_t reply_type = s.v6 ? kIcmp6EchoReply : kIcmpEchoReply;
  // The error queue first, when the wake-up says it holds something: while it does, a plain
  // receive only fails with its errno.
  if (error_pending) DrainErrorQueue(s);
  for (int i = 0; i < kPacketsPerWake; ++i) {
    SocketMessage msg;
    const ssize_t n = msg.Receive(fd, buffer_.data(), buffer_.size());
    if (n < 0) {
      // EAGAIN: nothing left. Anything else is a pending ICMP error reported through the error
      // queue.
      if (errno != EAGAIN && errno != EWOULDBLOCK) DrainErrorQueue(s);
      return;
    }
    const uint8_t* icmp = buffer_.data();
    if (static_cast<size_t>(n) < kIcmpHeaderSize || icmp[0] != reply_type) continue;
    const auto it = s.in_flight.Find(Read16(icmp + 6));
    IpAddress sender;
    // The kernel hands the socket every echo reply that carries its identifier, from whoever
    // sent it: only the destination's own is the answer.
    if (it != s.in_flight.end() && msg.Address(&sender) &&
        sender.bytes() == it->second.destination.bytes()) {
      Answered(s, it, kIpSuccess, sender, msg.Arrival());
    }
  }
}

void LinuxEchoHandle::DrainErrorQueue(IcmpSocket& s) {
  const int fd = s.fd.get();
  const uint8_t icmp_origin = s.v6 ? SO_EE_ORIGIN_ICMP6 : SO_EE_ORIGIN_ICMP;
  const uint8_t request_type = s.v6 ? kIcmp6EchoRequest : kIcmpEchoRequest;
  // Bounded: the queue holds at most a few entries (its socket memory limit), and each read
  // removes one.
  for (int i = 0; i < 64; ++i) {
    SocketMessage msg;
    const ssize_t n = msg.Receive(fd, buffer_.data(), buffer_.size(), MSG_ERRQUEUE);
    if (n < 0) return;
    IpAddress offender;
    const sock_extended_err* ee = msg.ExtendedError(&offender);
    // The queued data is our own echo request as sent (the kernel chose its identifier): its
    // sequence says which echo in flight it was, and the message names where it was going,
    // which must be where that echo went.
    const size_t size = std::min(static_cast<size_t>(n), buffer_.size());
    if (ee == nullptr || size < kIcmpHeaderSize || buffer_[0] != request_type) continue;
    const auto it = s.in_flight.Find(Read16(buffer_.data() + 6));
    IpAddress went_to;
    if (it == s.in_flight.end() || !msg.Address(&went_to) ||
        went_to.bytes() != it->second.destination.bytes()) {
      continue;
    }
    if (ee->ee_origin == icmp_origin) {
      const uint32_t status = s.v6 ? StatusFromIcmp6Error(ee->ee_type, ee->ee_code)
                                   : StatusFromIcmpError(ee->ee_type, ee->ee_code);
      Answered(s, it, status, offender, msg.Arrival());
    } else if (ee->ee_origin == SO_EE_ORIGIN_LOCAL) {
      Answered(s, it, EchoStatusFromLocalError(static_cast<int>(ee->ee_errno)), IpAddress(), 0);
    }
  }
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
