/*
 * Sends ICMP and ICMPv6 echo requests over one raw socket per family and matches what comes back
 * to them. Send files each echo that went out in its family's map, under the sequence number it
 * carries. Receive looks answers up there, Expire walks the map for passed deadlines, and both
 * remove what they report. Expire does not look at the sockets, so an answer still waiting there
 * is lost if it runs before Receive. Nothing here takes a lock, so calls on one engine must not
 * overlap.
 */
#include "platform/raw_echo_engine.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/icmp6_packet.h"
#include "platform/icmp6_status.h"
#include "platform/icmp_packet.h"
#include "platform/internet_checksum.h"
#include "platform/linux_echo_service.h"
#include "platform/random_bits.h"
#include "platform/raw_echo_filter.h"
#include "platform/socket_address.h"
#include "platform/socket_error.h"
#include "platform/socket_message.h"
#include "platform/socket_timestamp.h"
#include "platform/status_code.h"

namespace zl {
namespace {

constexpr uint32_t kMaxEchoData = 65507;   // 65535 - 20 (IP) - 8 (ICMP)
constexpr uint32_t kMaxEcho6Data = 65527;  // 65535 - 8 (ICMPv6)
// An IPv4 raw socket delivers the IP header too, at most 65535 bytes together, so a packet fits
// whole.
constexpr size_t kReceiveSize = 65535 + 256;
// Packets read per call: other echoes' answers must not keep the caller from its deadlines.
constexpr int kPacketsPerCall = 256;

int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The options of the socket's life, as the in-process raw path sets them; 0 or the errno.
int SetUpRaw(int fd, bool v6, uint16_t identifier) {
  int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) return errno;
  if (!v6) {
    // Leaves the don't-fragment bit clear, so an echo larger than the path's MTU is fragmented
    // instead of refused.
    int pmtu = IP_PMTUDISC_DONT;
    if (setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu) != 0) return errno;
  }
  return AttachRawEchoFilter(fd, v6, identifier);
}

}  // namespace

RawEchoSockets OpenRawEchoSockets() {
  RawEchoSockets s;
  // Drawn before the sockets are set up, because each filter is built around its identifier.
  s.v4_identifier = RandomSixteenBits();
  s.v6_identifier = RandomSixteenBits();
  s.v4 = ScopedSocket(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (!s.v4.valid()) {
    s.v4_error = errno;
  } else if (int err = SetUpRaw(s.v4.get(), false, s.v4_identifier); err != 0) {
    s.v4_error = err;
    // A socket without its full setup is not kept. Send then refuses this family's echoes with the
    // saved errno, while the other family still works.
    s.v4 = ScopedSocket();
  }
  s.v6 = ScopedSocket(socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6));
  if (!s.v6.valid()) {
    s.v6_error = errno;
  } else if (int err = SetUpRaw(s.v6.get(), true, s.v6_identifier); err != 0) {
    s.v6_error = err;
    s.v6 = ScopedSocket();
  }
  return s;
}

RawEchoEngine::RawEchoEngine(RawEchoSockets sockets)
    : sockets_(std::move(sockets)), next_sequence_(RandomSixteenBits()) {
  families_[0].identifier = sockets_.v4_identifier;
  families_[1].identifier = sockets_.v6_identifier;
  buffer_.resize(kReceiveSize);
}

// Calls the kernel only for a value that differs from the last one set: echoes with ttl 64, 64 and
// 65 cost two calls for the ttl, not three.
bool RawEchoEngine::SetHopOptions(bool v6, uint8_t ttl, uint8_t tos) {
  Family& f = families_[v6 ? 1 : 0];
  const int fd = this->fd(v6);
  auto set = [fd](int level, int name, int value, int& last) {
    if (value == last) return true;
    // Unknown until the kernel accepts the value, so after a failure the next echo sets it again.
    // No ttl or tos equals -1, as both are 0 to 255.
    last = -1;
    if (setsockopt(fd, level, name, &value, sizeof value) != 0) return false;
    last = value;
    return true;
  };
  if (v6) {
    return set(IPPROTO_IPV6, IPV6_UNICAST_HOPS, ttl, f.ttl) &&
           set(IPPROTO_IPV6, IPV6_TCLASS, tos, f.tos);
  }
  return set(IPPROTO_IP, IP_TTL, ttl, f.ttl) && set(IPPROTO_IP, IP_TOS, tos, f.tos);
}

void RawEchoEngine::Send(uint64_t token, const EchoOptions& options,
                         std::vector<FinishedEcho>* done) {
  const bool v6 = !options.destination.is_v4();
  auto finish = [&](uint32_t status) { done->push_back({token, 0, EchoReply{{}, status, 0, 0}}); };
  // The same refusals, in the same order, as the in-process service's.
  if (options.ttl == 0) return finish(kIpBadOption);
  if (options.data_size > (v6 ? kMaxEcho6Data : kMaxEchoData)) return finish(kIpBadReq);
  if (options.destination.is_unspecified()) return finish(kIpDestHostUnreachable);
  if (fd(v6) < 0) {
    return finish(
        static_cast<uint32_t>(SocketErrorFromErrno(v6 ? sockets_.v6_error : sockets_.v4_error)));
  }
  Family& f = families_[v6 ? 1 : 0];
  if (in_flight() >= kMaxInFlight) return finish(kIpNoResources);
  if (!SetHopOptions(v6, options.ttl, options.tos)) {
    return finish(static_cast<uint32_t>(SocketErrorFromErrno(errno)));
  }
  // A sequence no echo in flight of this family has; there is always one, as at most
  // kMaxInFlight of the 65536 are taken.
  uint16_t sequence = next_sequence_++;
  while (f.by_sequence.count(sequence) != 0) sequence = next_sequence_++;

  // Zero-fills the code, checksum and data as well; the checksum field must be zero while the sum
  // is computed.
  packet_.assign(kIcmpHeaderSize + options.data_size, 0);
  packet_[0] = v6 ? kIcmp6EchoRequest : kIcmpEchoRequest;
  // High byte first, as the filter and the parsers read it: 0x1234 goes out as 0x12, 0x34.
  packet_[4] = static_cast<uint8_t>(f.identifier >> 8);
  packet_[5] = static_cast<uint8_t>(f.identifier & 0xFF);
  packet_[6] = static_cast<uint8_t>(sequence >> 8);
  packet_[7] = static_cast<uint8_t>(sequence & 0xFF);
  // For ICMPv6 the kernel fills in the checksum, which also covers the source address it picks.
  if (!v6) {
    const uint16_t sum = InternetChecksum(packet_.data(), packet_.size());
    packet_[2] = static_cast<uint8_t>(sum >> 8);
    packet_[3] = static_cast<uint8_t>(sum & 0xFF);
  }
  const SocketAddress to = ToSocketAddress(options.destination, 0);
  InFlight echo{token, options.destination, 0, 0, 0};
  for (;;) {
    // Both clocks are read again on each try, so an interrupted send does not lengthen the round
    // trip.
    echo.start = SteadyMicroseconds();
    echo.sent_at = RealtimeMicroseconds();
    if (sendto(fd(v6), packet_.data(), packet_.size(), 0, to.get(), to.length) >= 0) break;
    if (errno == EINTR) continue;
    return finish(EchoStatusFromLocalError(errno));
  }
  // Multiplied in 64 bits: a timeout of 1500 ms puts the deadline 1,500,000 microseconds after the
  // start.
  echo.deadline = echo.start + int64_t{options.timeout_ms} * 1000;
  f.by_sequence.emplace(sequence, echo);
}

void RawEchoEngine::Receive(bool v6, std::vector<FinishedEcho>* done) {
  Family& f = families_[v6 ? 1 : 0];
  for (int i = 0; i < kPacketsPerCall; ++i) {
    SocketMessage msg;
    const ssize_t n = msg.Receive(fd(v6), buffer_.data(), buffer_.size());
    // Any failed read ends the call, an empty queue included; the echoes in flight stay as they
    // are.
    if (n < 0) return;
    const size_t size = std::min(static_cast<size_t>(n), buffer_.size());
    uint16_t sequence = 0;
    const bool found = v6 ? AnsweredSequence6(buffer_.data(), size, &sequence)
                          : AnsweredSequence(buffer_.data(), size, &sequence);
    if (!found) continue;
    const auto it = f.by_sequence.find(sequence);
    if (it == f.by_sequence.end()) continue;  // late, or someone else's
    const InFlight& echo = it->second;
    EchoReply reply;
    if (v6) {
      IpAddress sender;
      // The buffer holds no IPv6 header, so the sender can only come from the socket call.
      if (!msg.Address(&sender)) continue;
      const Icmp6Answer parsed = ParseRawIcmp6Packet(
          buffer_.data(), size, sender.bytes(), echo.destination.bytes(), f.identifier, sequence);
      if (!parsed.matched) continue;
      reply.status = parsed.status;
      reply.address = sender;
    } else {
      const IcmpAnswer parsed =
          ParseRawPacket(buffer_.data(), size, echo.destination.v4(), f.identifier, sequence);
      // A packet that does not match leaves the echo in flight, still open to its real answer or
      // its deadline.
      if (!parsed.matched) continue;
      reply.status = parsed.status;
      reply.address = IpAddress::FromV4(parsed.address);
    }
    const RoundTrip trip =
        AnswerRoundTrip(echo.sent_at, msg.Arrival(), SteadyMicroseconds() - echo.start);
    reply.rtt_us = trip.us;
    reply.rtt_ms = trip.ms;
    // Must come before the erase, which would leave echo dangling. A duplicate answer then finds
    // no entry and is skipped.
    done->push_back({echo.token, 1, reply});
    f.by_sequence.erase(it);
  }
}

int64_t RawEchoEngine::Expire(std::vector<FinishedEcho>* done) {
  const int64_t now = SteadyMicroseconds();
  int64_t next = -1;
  for (Family& f : families_) {
    for (auto it = f.by_sequence.begin(); it != f.by_sequence.end();) {
      // A deadline equal to now counts as passed, so the time returned is at least 1. With 300 and
      // 120 microseconds left, the result is 120.
      if (it->second.deadline <= now) {
        done->push_back({it->second.token, 0, EchoReply{{}, kIpReqTimedOut, 0, 0}});
        it = f.by_sequence.erase(it);
        continue;
      }
      const int64_t left = it->second.deadline - now;
      if (next < 0 || left < next) next = left;
      ++it;
    }
  }
  return next;
}

}  // namespace zl
