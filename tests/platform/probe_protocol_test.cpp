// The probe helper's protocol: the helper acts only on a request whose every field is in range,
// and the two sides read back exactly what the other wrote.
#include "platform/probe_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zl {
namespace {

IpAddress Ip(const char* text) { return ParseIpAddress(text).address; }

TEST(ProbeProtocolTest, RequestsOutOfRangeOrMisspeltAreRefused) {
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"echo 1 203.0.113.10 0 64 32 0 1500", true},
      {"echo 18446744073709551615 2001:db8::1 0 255 65527 255 3600000", true},
      {"echo 5 fe80::1 3 1 0 0 1", true},             // a link-local address with its interface
      {"echo 0 203.0.113.10 0 64 32 0 1500", false},  // token 0 is "none"
      {"echo 18446744073709551616 203.0.113.10 0 64 32 0 1500", false},  // past 64 bits
      {"echo 1 203.0.113.10 0 0 32 0 1500", false},                      // hop limit 0
      {"echo 1 203.0.113.10 0 256 32 0 1500", false},
      {"echo 1 203.0.113.10 0 64 65528 0 1500", false},  // more data than an echo holds
      {"echo 1 203.0.113.10 0 64 32 256 1500", false},
      {"echo 1 203.0.113.10 0 64 32 0 0", false},  // no time to wait
      {"echo 1 203.0.113.10 0 64 32 0 3600001", false},
      {"echo 1 203.0.113.10 2 64 32 0 1500", false},         // IPv4 has no interface index
      {"echo 1 2001:db8::1 2 64 32 0 1500", false},          // nor has a global IPv6 address
      {"echo 1 ::ffff:203.0.113.10 0 64 32 0 1500", false},  // IPv4 in IPv6 text
      {"echo 1 203.0.113 0 64 32 0 1500", false},  // inet_addr's short forms are not taken
      {"echo 1 0x7f.1 0 64 32 0 1500", false},
      {"echo 1 server.lab.example 0 64 32 0 1500", false},  // never a name to look up
      {"echo 01 203.0.113.10 0 64 32 0 1500", false},       // one spelling per number
      {"echo +1 203.0.113.10 0 64 32 0 1500", false},
      {"echo 1 203.0.113.10 0 64 32 0 1500 ", false},
      {"echo 1  203.0.113.10 0 64 32 0 1500", false},
      {"echo 1 203.0.113.10 0 64 32 0", false},
      {"echo 1 203.0.113.10 0 64 32 0 1500 9", false},
      {"echo\t1 203.0.113.10 0 64 32 0 1500", false},
      {"ECHO 1 203.0.113.10 0 64 32 0 1500", false},
      {"send 1 203.0.113.10 0 64 32 0 1500", false},  // only echoes are sent
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseProbeRequest(c.line).has_value(), c.ok) << c.line;
  }
  // An embedded NUL, inside the address field or ending it.
  EXPECT_FALSE(ParseProbeRequest(std::string("echo 1 203.0.\0.10 0 64 32 0 1500", 32)));
  EXPECT_FALSE(ParseProbeRequest(std::string("echo 1 203.0.113.10\0 0 64 32 0 1500", 35)));
}

TEST(ProbeProtocolTest, ARefusalNamesTheTokenWhereOneCanBeRead) {
  EXPECT_EQ(TokenOfBadRequest("echo 42 nowhere"), 42u);
  EXPECT_EQ(TokenOfBadRequest("send 7 203.0.113.10"), 7u);
  EXPECT_EQ(TokenOfBadRequest("echo x 203.0.113.10"), 0u);
  EXPECT_EQ(TokenOfBadRequest("echo"), 0u);
  EXPECT_EQ(TokenOfBadRequest("echo 99999999999999999999999"), 0u);
}

TEST(ProbeProtocolTest, WhatOneSideWritesTheOtherReadsBack) {
  ProbeRequest request;
  request.token = 77;
  request.ttl = 3;
  request.data_size = 1232;
  request.tos = 0xB8;
  request.timeout_ms = 1500;
  for (const char* address : {"203.0.113.10", "2001:db8:0:30::10", "fe80::1%1"}) {
    request.destination = Ip(address);
    const std::string line = FormatProbeRequest(request);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_LE(line.size(), kProbeLineMax);
    EXPECT_EQ(ParseProbeRequest(std::string_view(line).substr(0, line.size() - 1)), request)
        << line;
  }
  std::vector<ProbeReply> replies(4);
  replies[0].kind = ProbeReplyKind::kReady;
  replies[0].v6_error = 97;
  replies[1].kind = ProbeReplyKind::kRefused;
  replies[1].token = 9;
  replies[2].token = 18446744073709551615u;
  replies[2].status = 11013;
  replies[2].answers = 1;
  replies[2].address = Ip("2001:db8:0:20::2");
  replies[2].rtt_us = 4294967295u;
  replies[3].token = 3;
  replies[3].status = 11010;
  for (const ProbeReply& reply : replies) {
    const std::string line = FormatProbeReply(reply);
    EXPECT_LE(line.size(), kProbeLineMax);
    EXPECT_EQ(ParseProbeReply(std::string_view(line).substr(0, line.size() - 1)), reply) << line;
  }
  for (const char* bad : {"reply 0 0 1 203.0.113.10 0 5", "reply 1 0 2 203.0.113.10 0 5",
                          "reply 1 4294967296 1 203.0.113.10 0 5", "ready 0", "refused",
                          "reply 1 0 1 203.0.113.10 0"}) {
    EXPECT_FALSE(ParseProbeReply(bad)) << bad;
  }
}

TEST(ProbeLineReaderTest, LinesComeWholeHoweverTheBytesArrive) {
  ProbeLineReader reader;
  std::string line;
  bool overlong = false;
  reader.Append("echo 1 a", 8);
  EXPECT_FALSE(reader.Next(&line, &overlong));
  reader.Append("b\nsecond\nthi", 12);
  ASSERT_TRUE(reader.Next(&line, &overlong));
  EXPECT_EQ(line, "echo 1 ab");
  ASSERT_TRUE(reader.Next(&line, &overlong));
  EXPECT_EQ(line, "second");
  EXPECT_FALSE(reader.Next(&line, &overlong));
  EXPECT_EQ(reader.pending(), 3u);
  reader.Append("rd\n\n", 4);
  ASSERT_TRUE(reader.Next(&line, &overlong));
  EXPECT_EQ(line, "third");
  ASSERT_TRUE(reader.Next(&line, &overlong));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(overlong);
}

TEST(ProbeLineReaderTest, ALineTooLongIsReportedOnceAndDroppedToItsEnd) {
  // Whether its end is in the same piece or comes pieces later, the reader holds no more than
  // a line's worth, says "too long" once, and the next line reads as it was written.
  for (size_t piece : {size_t{1}, size_t{7}, kProbeLineMax, size_t{10000}}) {
    ProbeLineReader reader;
    const std::string input = std::string(3 * kProbeLineMax, 'x') + "\nnext\n";
    std::vector<std::string> lines;
    int overlong_count = 0;
    for (size_t at = 0; at < input.size(); at += piece) {
      const std::string part = input.substr(at, piece);
      reader.Append(part.data(), part.size());
      std::string line;
      bool overlong = false;
      while (reader.Next(&line, &overlong)) {
        if (overlong) {
          ++overlong_count;
        } else {
          lines.push_back(line);
        }
      }
      EXPECT_LE(reader.pending(), kProbeLineMax + piece) << piece;
    }
    EXPECT_EQ(overlong_count, 1) << piece;
    EXPECT_EQ(lines, std::vector<std::string>{"next"}) << piece;
  }
  // Exactly as long as a line may be, with its '\n', is still a line.
  ProbeLineReader reader;
  const std::string longest = std::string(kProbeLineMax - 1, 'y') + "\n";
  reader.Append(longest.data(), longest.size());
  std::string line;
  bool overlong = false;
  ASSERT_TRUE(reader.Next(&line, &overlong));
  EXPECT_FALSE(overlong);
  EXPECT_EQ(line.size(), kProbeLineMax - 1);
}

}  // namespace
}  // namespace zl
