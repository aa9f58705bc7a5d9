// Which messages of a raw ICMPv6 socket answer which echo: the socket is handed every echo reply
// and error of the host that its filter lets by, late ones to its own earlier echoes too.
#include "platform/icmp6_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <vector>

#include "platform/icmp6_status.h"
#include "platform/status_code.h"

namespace zl {
namespace {

// Gives the 16 address bytes in network order. The parse result is not checked, so pass only valid
// IPv6 literals.
IpAddress::Bytes Ip6(const char* text) { return ParseIpAddress(text).address.bytes(); }

// High byte first, as on the wire: 0x1234 at 4 puts 0x12 in p[4] and 0x34 in p[5]. The vector is
// not grown, so it must already hold index at + 1.
void Put16(std::vector<uint8_t>& p, size_t at, uint16_t v) {
  p[at] = static_cast<uint8_t>(v >> 8);
  p[at + 1] = static_cast<uint8_t>(v & 0xFF);
}

// No checksum: the kernel has checked it before a raw ICMPv6 socket sees the message.
std::vector<uint8_t> Icmp6(uint8_t type, uint8_t code, uint16_t identifier, uint16_t sequence,
                           const std::vector<uint8_t>& body = {}) {
  std::vector<uint8_t> m(kIcmp6HeaderSize + body.size(), 0);
  m[0] = type;
  m[1] = code;
  Put16(m, 4, identifier);
  Put16(m, 6, sequence);
  std::copy(body.begin(), body.end(), m.begin() + kIcmp6HeaderSize);
  return m;
}

// `payload` is the number of bytes that follow this header. The fields lie where IPv6 puts them:
// length at 4, next header at 6, hop limit at 7, source at 8 and destination at 24.
std::vector<uint8_t> Ip6Header(const char* destination, uint8_t next, size_t payload) {
  std::vector<uint8_t> h(kIp6HeaderSize, 0);
  h[0] = 0x60;
  Put16(h, 4, static_cast<uint16_t>(payload));
  h[6] = next;
  h[7] = 1;
  IpAddress::Bytes source = Ip6("2001:db8:0:10::10");
  std::memcpy(&h[8], source.data(), 16);
  IpAddress::Bytes to = Ip6(destination);
  std::memcpy(&h[24], to.data(), 16);
  return h;
}

// An error about what `quoted` says was sent; the unused word of an error's header is neither
// identifier nor sequence of anything.
std::vector<uint8_t> ErrorQuoting(uint8_t type, uint8_t code, const std::vector<uint8_t>& quoted) {
  // Both numbers are zero, so a parser that took them from the error's own header instead of the
  // quote would find no match for the nonzero ones used here.
  return Icmp6(type, code, 0, 0, quoted);
}

// Our echo request as a router quotes it: the IPv6 header, then as much as fits.
std::vector<uint8_t> QuotedRequest(const char* destination, uint16_t identifier, uint16_t sequence,
                                   size_t data = 0) {
  std::vector<uint8_t> request =
      Icmp6(kIcmp6EchoRequest, 0, identifier, sequence, std::vector<uint8_t>(data, 0));
  std::vector<uint8_t> q = Ip6Header(destination, kIp6NextIcmp6, request.size());
  q.insert(q.end(), request.begin(), request.end());
  return q;
}

// The same echo gone out in fragments: the fragment header between, `offset` in 8-byte units.
std::vector<uint8_t> QuotedFragment(const char* destination, uint16_t identifier, uint16_t sequence,
                                    uint16_t offset) {
  std::vector<uint8_t> fragment(kIp6FragmentHeaderSize, 0);
  // The IPv6 header names the fragment header as next, and this byte names ICMPv6 in turn; a
  // parser has to follow both to reach the echo.
  fragment[0] = kIp6NextIcmp6;
  // The offset takes the upper 13 bits: 185 becomes 185 << 3 | 1 = 1481, a fragment that starts
  // 185 * 8 = 1480 bytes in.
  Put16(fragment, 2, static_cast<uint16_t>(offset << 3 | 1));  // more fragments follow
  fragment[7] = 0x2A;                                          // the datagram's identification
  // Only the fragment at offset 0 holds the echo header. A later one holds bare data, here bytes
  // of 0x80, which is also the type number of an echo request, so its first byte looks like a
  // request although no identifier or sequence of ours follows.
  std::vector<uint8_t> body = offset == 0
                                  ? Icmp6(kIcmp6EchoRequest, 0, identifier, sequence)
                                  : std::vector<uint8_t>(64, 0x80);  // the middle of our data
  std::vector<uint8_t> q = Ip6Header(destination, kIp6NextFragment, fragment.size() + body.size());
  q.insert(q.end(), fragment.begin(), fragment.end());
  q.insert(q.end(), body.begin(), body.end());
  return q;
}

TEST(ParseRawIcmp6PacketTest, OnlyTheAnswerToThisEchoMatches) {
  constexpr uint16_t kId = 0x1234;
  constexpr uint16_t kSeq = 700;
  constexpr char kServer[] = "2001:db8:0:30::10";
  const IpAddress::Bytes server = Ip6(kServer);
  std::vector<uint8_t> truncated = QuotedRequest(kServer, kId, kSeq);
  // Type, code, checksum and identifier are still there; without the two sequence bytes the quote
  // cannot be tied to one echo.
  truncated.resize(kIp6HeaderSize + 6);  // the quote ends before the sequence
  std::vector<uint8_t> not_v6 = QuotedRequest(kServer, kId, kSeq);
  // Turns the version from 6 to 4 and leaves the addresses, identifier and sequence right, so it
  // is the version that has to rule the quote out.
  not_v6[0] = 0x45;
  // The quoted packet is 40 + 8 + 1232 = 1280 bytes; the data behind the echo header must not
  // disturb the match.
  std::vector<uint8_t> with_data = ErrorQuoting(3, 0, QuotedRequest(kServer, kId, kSeq, 1232));
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    bool matched;
    // Looked at only when `matched` is true; the 0 in the other rows is a filler.
    uint32_t status;
  } cases[] = {
      {"our echo reply", Icmp6(kIcmp6EchoReply, 0, kId, kSeq), true, kIpSuccess},
      {"our echo reply with data", Icmp6(kIcmp6EchoReply, 0, kId, kSeq, {1, 2, 3}), true,
       kIpSuccess},
      {"another identifier's reply", Icmp6(kIcmp6EchoReply, 0, kId + 1, kSeq), false, 0},
      {"an earlier echo's reply", Icmp6(kIcmp6EchoReply, 0, kId, kSeq - 1), false, 0},
      {"our own request seen on loopback", Icmp6(kIcmp6EchoRequest, 0, kId, kSeq), false, 0},
      {"a reply cut short", std::vector<uint8_t>{kIcmp6EchoReply, 0, 0, 0, 0x12, 0x34, 0x02}, false,
       0},
      {"nothing", {}, false, 0},
      {"hop limit exceeded", ErrorQuoting(3, 0, QuotedRequest(kServer, kId, kSeq)), true,
       kIpTtlExpiredTransit},
      {"hop limit exceeded, quoting our data too", with_data, true, kIpTtlExpiredTransit},
      {"address unreachable", ErrorQuoting(1, 3, QuotedRequest(kServer, kId, kSeq)), true,
       kIpDestHostUnreachable},
      {"no route", ErrorQuoting(1, 0, QuotedRequest(kServer, kId, kSeq)), true,
       kIpDestNetUnreachable},
      {"port unreachable", ErrorQuoting(1, 4, QuotedRequest(kServer, kId, kSeq)), true,
       kIpDestPortUnreachable},
      {"packet too big", ErrorQuoting(2, 0, QuotedRequest(kServer, kId, kSeq)), true,
       kIpPacketTooBig},
      {"parameter problem", ErrorQuoting(4, 0, QuotedRequest(kServer, kId, kSeq)), true,
       kIpParamProblem},
      {"about the first fragment", ErrorQuoting(3, 0, QuotedFragment(kServer, kId, kSeq, 0)), true,
       kIpTtlExpiredTransit},
      {"about a later fragment", ErrorQuoting(3, 0, QuotedFragment(kServer, kId, kSeq, 185)), false,
       0},
      {"about another destination",
       ErrorQuoting(3, 0, QuotedRequest("2001:db8:0:30::11", kId, kSeq)), false, 0},
      {"about another identifier", ErrorQuoting(3, 0, QuotedRequest(kServer, kId + 1, kSeq)), false,
       0},
      {"about an earlier echo", ErrorQuoting(1, 3, QuotedRequest(kServer, kId, kSeq - 1)), false,
       0},
      {"about our echo reply, not a request",
       ErrorQuoting(1, 3,
                    [&] {
                      auto q = QuotedRequest(kServer, kId, kSeq);
                      // Everything else in the quote is still ours, so the quoted type has to be
                      // compared: an error about a reply we sent has the same layout.
                      q[kIp6HeaderSize] = kIcmp6EchoReply;
                      return q;
                    }()),
       false, 0},
      {"about a UDP datagram",
       ErrorQuoting(1, 4,
                    [&] {
                      auto q = QuotedRequest(kServer, kId, kSeq);
                      // 17 is UDP. The bytes behind the header still read as our request, so the
                      // next header has to be checked before they are taken for ICMPv6.
                      q[6] = 17;
                      return q;
                    }()),
       false, 0},
      {"a quote cut short", ErrorQuoting(3, 0, truncated), false, 0},
      {"a quote of no IPv6 header", ErrorQuoting(3, 0, not_v6), false, 0},
      {"an informational message quoting our echo",
       ErrorQuoting(135, 0, QuotedRequest(kServer, kId, kSeq)), false, 0},
      {"an error of a type no echo gets", ErrorQuoting(5, 0, QuotedRequest(kServer, kId, kSeq)),
       false, 0},
  };
  for (const Case& c : cases) {
    // The server is given as both sender and destination, so the packet's content alone decides
    // here; the next test varies the sender.
    Icmp6Answer answer =
        ParseRawIcmp6Packet(c.packet.data(), c.packet.size(), server, server, kId, kSeq);
    EXPECT_EQ(answer.matched, c.matched) << c.what;
    if (c.matched) {
      EXPECT_EQ(answer.status, c.status) << c.what;
    }
  }
}

// A reply counts only if its sender is the destination. An error is tied to the echo by the
// destination in its quote instead, since it often comes from a router on the way.
TEST(ParseRawIcmp6PacketTest, OnlyTheDestinationAnswersItsEchoButAnyNodeMayReportAnError) {
  constexpr char kServer[] = "2001:db8:0:30::10";
  const IpAddress::Bytes server = Ip6(kServer);
  const IpAddress::Bytes router = Ip6("2001:db8:0:20::2");
  const std::vector<uint8_t> reply = Icmp6(kIcmp6EchoReply, 0, 7, 9);
  const std::vector<uint8_t> error = ErrorQuoting(3, 0, QuotedRequest(kServer, 7, 9));
  struct Case {
    const char* what;
    // Refers to `reply` or `error` above, which must outlive the table.
    const std::vector<uint8_t>& packet;
    IpAddress::Bytes sender;
    bool matched;
  } cases[] = {
      {"the reply from the destination", reply, server, true},
      // A forger who guessed our numbers, or a stray answer to a group's echo.
      {"our numbers from another host", reply, Ip6("2001:db8:0:30::11"), false},
      {"our numbers from the router on the way", reply, router, false},
      {"our numbers from the destination's link-local address", reply, Ip6("fe80::10"), false},
      {"an error from the router", error, router, true},
      {"an error from the destination itself", error, server, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseRawIcmp6Packet(c.packet.data(), c.packet.size(), c.sender, server, 7, 9).matched,
              c.matched)
        << c.what;
  }
}

TEST(ParseRawIcmp6PacketTest, EveryErrorTakesTheStatusOfItsTypeAndCode) {
  // The status is the ICMPv6 table's, whatever the code, never one made up here.
  const IpAddress::Bytes server = Ip6("2001:db8:0:30::10");
  for (uint8_t type :
       {kIcmp6DestUnreach, kIcmp6PacketTooBig, kIcmp6TimeExceeded, kIcmp6ParameterProblem}) {
    // An int, because a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int code = 0; code < 256; ++code) {
      std::vector<uint8_t> packet =
          ErrorQuoting(type, static_cast<uint8_t>(code), QuotedRequest("2001:db8:0:30::10", 7, 9));
      Icmp6Answer answer =
          ParseRawIcmp6Packet(packet.data(), packet.size(), Ip6("2001:db8:0:20::2"), server, 7, 9);
      ASSERT_TRUE(answer.matched) << int{type} << "/" << code;
      // The expected value comes from the table function itself, so this checks that type and code
      // reach it unchanged, not the values it holds.
      EXPECT_EQ(answer.status, StatusFromIcmp6Error(type, static_cast<uint8_t>(code)))
          << int{type} << "/" << code;
    }
  }
}

TEST(IsOurEcho6Test, TheErrorQueuesCopyOfOurRequestByItsSequence) {
  struct Case {
    const char* what;
    std::vector<uint8_t> icmp6;
    // Wider than the 16-bit field so that -1 can mean "do not compare"; a real one such as 0x4242
    // has to be equal.
    int identifier;
    bool ours;
  } cases[] = {
      {"ours, identifier not checked", Icmp6(kIcmp6EchoRequest, 0, 0x4242, 9), -1, true},
      {"ours by identifier too", Icmp6(kIcmp6EchoRequest, 0, 0x4242, 9), 0x4242, true},
      {"another identifier", Icmp6(kIcmp6EchoRequest, 0, 0x4243, 9), 0x4242, false},
      {"another sequence", Icmp6(kIcmp6EchoRequest, 0, 0x4242, 10), -1, false},
      {"an IPv4 echo request", Icmp6(8, 0, 0x4242, 9), -1, false},
      {"a reply", Icmp6(kIcmp6EchoReply, 0, 0x4242, 9), -1, false},
      {"seven bytes", std::vector<uint8_t>{kIcmp6EchoRequest, 0, 0, 0, 0x42, 0x42, 0}, -1, false},
  };
  for (const Case& c : cases) {
    // The sequence asked for is 9 in every case. The seven-byte packet lacks the second byte of
    // its sequence, and the IPv4 request has type 8 where ICMPv6 uses 128, so neither is ours.
    EXPECT_EQ(IsOurEcho6(c.icmp6.data(), c.icmp6.size(), c.identifier, 9), c.ours) << c.what;
  }
}

}  // namespace
}  // namespace zl
