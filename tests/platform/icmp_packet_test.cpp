// Which received ICMP packets answer which echo: a reused socket sees late answers to its
// earlier echoes, and only the echo they belong to may take them.
#include "platform/icmp_packet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/internet_checksum.h"
#include "platform/status_code.h"

namespace zl {
namespace {

uint32_t Ip(const char* dotted) { return inet_addr(dotted); }

void Put16(std::vector<uint8_t>& p, size_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v >> 8);
  p[at + 1] = static_cast<uint8_t>(v & 0xFF);
}

std::vector<uint8_t> IpHeader(uint32_t source, uint32_t destination, size_t payload) {
  std::vector<uint8_t> h(kIpMinHeaderSize, 0);
  h[0] = 0x45;
  Put16(h, 2, static_cast<uint16_t>(kIpMinHeaderSize + payload));
  h[8] = 64;
  h[9] = 1;  // ICMP
  std::memcpy(&h[12], &source, 4);
  std::memcpy(&h[16], &destination, 4);
  return h;
}

std::vector<uint8_t> Icmp(uint8_t type, uint8_t code, uint16_t identifier, uint16_t sequence,
                          const std::vector<uint8_t>& body = {}) {
  std::vector<uint8_t> m(kIcmpHeaderSize, 0);
  m[0] = type;
  m[1] = code;
  Put16(m, 4, identifier);
  Put16(m, 6, sequence);
  m.insert(m.end(), body.begin(), body.end());
  Put16(m, 2, InternetChecksum(m.data(), m.size()));
  return m;
}

std::vector<uint8_t> Packet(uint32_t source, uint32_t destination,
                            const std::vector<uint8_t>& icmp) {
  std::vector<uint8_t> p = IpHeader(source, destination, icmp.size());
  p.insert(p.end(), icmp.begin(), icmp.end());
  return p;
}

// An ICMP error from `router` that quotes an echo request (identifier, sequence) on its way from
// us to `destination`.
std::vector<uint8_t> ErrorQuoting(uint8_t type, uint8_t code, uint32_t router, uint32_t destination,
                                  uint16_t identifier, uint16_t sequence) {
  std::vector<uint8_t> request = Icmp(kIcmpEchoRequest, 0, identifier, sequence);
  std::vector<uint8_t> quoted = IpHeader(Ip("192.0.2.10"), destination, request.size());
  quoted.insert(quoted.end(), request.begin(), request.end());
  // The unused word of an error's header is not the identifier or sequence of anything.
  std::vector<uint8_t> error = Icmp(type, code, 0, 0, quoted);
  return Packet(router, Ip("192.0.2.10"), error);
}

TEST(ParseRawPacketTest, OnlyTheAnswerToThisEchoMatches) {
  constexpr uint16_t kId = 0x1234;
  constexpr uint16_t kSeq = 700;
  const uint32_t server = Ip("203.0.113.10");
  const uint32_t router = Ip("192.0.2.1");
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    bool matched;
    uint32_t status;
    uint32_t address;
  };
  std::vector<uint8_t> corrupted =
      Packet(server, Ip("192.0.2.10"), Icmp(kIcmpEchoReply, 0, kId, kSeq));
  corrupted.back() ^= 0x01;
  const Case cases[] = {
      {"our reply", Packet(server, 0, Icmp(kIcmpEchoReply, 0, kId, kSeq)), true, kIpSuccess,
       server},
      {"late reply to the echo before", Packet(server, 0, Icmp(kIcmpEchoReply, 0, kId, kSeq - 1)),
       false, 0, 0},
      {"reply to a later echo", Packet(server, 0, Icmp(kIcmpEchoReply, 0, kId, kSeq + 1)), false, 0,
       0},
      {"another socket's reply", Packet(server, 0, Icmp(kIcmpEchoReply, 0, kId + 1, kSeq)), false,
       0, 0},
      // A forger who guessed our numbers, or a broadcast's stray: only the destination answers.
      {"our numbers from another host",
       Packet(Ip("203.0.113.30"), 0, Icmp(kIcmpEchoReply, 0, kId, kSeq)), false, 0, 0},
      {"our numbers from the router on the way",
       Packet(router, 0, Icmp(kIcmpEchoReply, 0, kId, kSeq)), false, 0, 0},
      {"a request, not a reply", Packet(server, 0, Icmp(kIcmpEchoRequest, 0, kId, kSeq)), false, 0,
       0},
      {"bad checksum", corrupted, false, 0, 0},
      {"time exceeded for our echo", ErrorQuoting(kIcmpTimeExceeded, 0, router, server, kId, kSeq),
       true, kIpTtlExpiredTransit, router},
      {"unreachable for our echo", ErrorQuoting(kIcmpDestUnreach, 1, router, server, kId, kSeq),
       true, kIpDestHostUnreachable, router},
      {"late time exceeded for the echo before",
       ErrorQuoting(kIcmpTimeExceeded, 0, router, server, kId, kSeq - 1), false, 0, 0},
      {"error for another socket's echo",
       ErrorQuoting(kIcmpDestUnreach, 1, router, server, kId + 1, kSeq), false, 0, 0},
      {"error for our numbers on the way elsewhere",
       ErrorQuoting(kIcmpTimeExceeded, 0, router, Ip("203.0.113.20"), kId, kSeq), false, 0, 0},
  };
  for (const Case& c : cases) {
    IcmpAnswer a = ParseRawPacket(c.packet.data(), c.packet.size(), server, kId, kSeq);
    EXPECT_EQ(a.matched, c.matched) << c.what;
    if (!c.matched) continue;
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_EQ(a.address, c.address) << c.what;
  }
}

TEST(ParseRawPacketTest, TruncatedPacketsNeverMatch) {
  const uint32_t server = Ip("203.0.113.10");
  std::vector<uint8_t> error = ErrorQuoting(kIcmpTimeExceeded, 0, Ip("192.0.2.1"), server, 7, 9);
  // Every cut of the error short of its quoted echo header: the checksum would not hold, so
  // the cut packets are given a fresh one to reach the length checks.
  for (size_t size = 0; size < error.size(); ++size) {
    std::vector<uint8_t> cut(error.begin(), error.begin() + static_cast<long>(size));
    if (size >= kIpMinHeaderSize + kIcmpHeaderSize) {
      cut[kIpMinHeaderSize + 2] = cut[kIpMinHeaderSize + 3] = 0;
      uint16_t sum = InternetChecksum(cut.data() + kIpMinHeaderSize, size - kIpMinHeaderSize);
      Put16(cut, kIpMinHeaderSize + 2, sum);
    }
    EXPECT_FALSE(ParseRawPacket(cut.data(), cut.size(), server, 7, 9).matched) << size;
  }
}

TEST(IsOurEchoTest, TheQueuedRequestIsOursBySequence) {
  struct Case {
    std::vector<uint8_t> icmp;
    int identifier;
    uint16_t sequence;
    bool ours;
  };
  const Case cases[] = {
      {Icmp(kIcmpEchoRequest, 0, 5, 40), -1, 40, true},   // datagram: the kernel's identifier
      {Icmp(kIcmpEchoRequest, 0, 5, 39), -1, 40, false},  // the echo before, answered late
      {Icmp(kIcmpEchoRequest, 0, 5, 40), 5, 40, true},
      {Icmp(kIcmpEchoRequest, 0, 6, 40), 5, 40, false},
      {Icmp(kIcmpEchoReply, 0, 5, 40), -1, 40, false},
      {{kIcmpEchoRequest, 0, 0, 0, 0, 5, 0}, -1, 5, false},  // shorter than a header
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOurEcho(c.icmp.data(), c.icmp.size(), c.identifier, c.sequence), c.ours)
        << "identifier " << c.identifier << " sequence " << c.sequence;
  }
}

}  // namespace
}  // namespace zl
