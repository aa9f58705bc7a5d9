// EchoProbe over the real echo service and resolver, from the lab's client, on both kinds of
// ICMP socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/probe_settings.h"
#include "core/string_table.h"
#include "lab/lab_network.h"
#include "lab/lab_test_fixture.h"
#include "platform/linux_echo_service.h"
#include "platform/linux_resolver.h"
#include "platform/net_services.h"
#include "platform/socket_error.h"
#include "platform/status_code.h"
#include "probe/echo_probe.h"

namespace zl::lab {
namespace {

IpAddress Ip(const char* text) { return ParseIpAddress(text).address; }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// An answer's microseconds are the round trip its milliseconds round, and never 0.
void ExpectMicrosecondsAgree(const EchoResult& result) {
  EXPECT_GE(result.rtt_us, 1u);
  EXPECT_LE(std::abs(result.rtt_us / 1000.0 - result.rtt_ms), 1.0)
      << result.rtt_us << " us, " << result.rtt_ms << " ms";
}

class EchoProbeLabTest : public LabTestFixture,
                         public ::testing::WithParamInterface<IcmpSocketMode> {
 protected:
  bool Probe(const char* host, uint32_t data_size, uint32_t ttl, uint32_t timeout_ms,
             uint32_t options, EchoResult* result) {
    return EchoProbe(net_, host, data_size, ttl, 0, timeout_ms, options, result);
  }

  // The round trips of the echoes answered since the test began, one each, against what the
  // server took for each: from the kernel's stamp of the request's arrival to the moment it
  // sent the answer. That hold is at least the delay asked for, and more when the responder
  // itself ran late on a busy machine; a round trip is never shorter than its hold, and beyond
  // it only the way there and back (well under a millisecond here) and whatever our own
  // measurement adds. The typical one of a few, so one late wake-up of ours between the stamp
  // and the send (the send stamp is ours, not the kernel's) is not taken for a fault.
  void ExpectRoundTripsAreTheServersTime(double delay_ms, const std::vector<double>& times,
                                         const std::vector<double>& micros) {
    const std::vector<AnsweredEcho> answers = lab_->ServerAnswers(micros.size());
    ASSERT_EQ(answers.size(), micros.size());
    std::vector<double> beyond_hold_us, beyond_hold_ms;
    for (size_t i = 0; i < answers.size(); ++i) {
      SCOPED_TRACE(i);
      const double hold_us = static_cast<double>(answers[i].HoldUs());
      EXPECT_GE(hold_us, delay_ms * 1000);
      EXPECT_GE(micros[i], hold_us);
      beyond_hold_us.push_back(micros[i] - hold_us);
      beyond_hold_ms.push_back(times[i] - hold_us / 1000);
    }
    EXPECT_LE(Median(beyond_hold_us), 2000) << ::testing::PrintToString(beyond_hold_us);
    // The milliseconds are the same trips to the nearest one.
    const double typical_ms = Median(beyond_hold_ms);
    EXPECT_GE(typical_ms, -0.5) << ::testing::PrintToString(beyond_hold_ms);
    EXPECT_LE(typical_ms, 2.5) << ::testing::PrintToString(beyond_hold_ms);
  }

  LinuxResolver resolver_;
  LinuxEchoService echo_{GetParam(), {ZL_PROBE_HELPER}};
  NetServices net_{&resolver_, &echo_};
};

TEST_P(EchoProbeLabTest, ReplyNamesTheAnswererAndTakesTheServersTime) {
  constexpr double kDelayMs = 30;
  ASSERT_TRUE(lab_->SetServerDelay(static_cast<int>(kDelayMs)));
  std::vector<double> times;
  std::vector<double> micros;
  EchoResult result;
  result.hop = 9;  // left over from an earlier use
  ASSERT_TRUE(Probe(kServer, 32, 64, 1500, 0, &result));
  EXPECT_EQ(result.status, 0u);
  EXPECT_EQ(result.address, Ip(kServer));
  EXPECT_TRUE(result.has_name);
  EXPECT_EQ(result.host_name, kServerName);
  EXPECT_EQ(result.hop, 0);
  EXPECT_EQ(LastSocketError(), 0);
  times.push_back(result.rtt_ms);
  micros.push_back(result.rtt_us);
  ExpectMicrosecondsAgree(result);

  // By its alias, with lookups off: the same answer and no name.
  ASSERT_TRUE(Probe(kServerAlias, 0, 64, 1500, kNoReverseLookup, &result));
  EXPECT_EQ(result.address, Ip(kServer));
  EXPECT_FALSE(result.has_name);
  EXPECT_EQ(result.host_name, "");
  times.push_back(result.rtt_ms);
  micros.push_back(result.rtt_us);
  ExpectMicrosecondsAgree(result);

  ASSERT_TRUE(Probe(kServer, 0, 64, 1500, kNoReverseLookup, &result));
  times.push_back(result.rtt_ms);
  micros.push_back(result.rtt_us);
  ExpectMicrosecondsAgree(result);
  ExpectRoundTripsAreTheServersTime(kDelayMs, times, micros);
}

TEST_P(EchoProbeLabTest, FastReplyStillReadsAsAnAnswer) {
  // Without delay the lab answers well under a millisecond.
  EchoResult result;
  ASSERT_TRUE(Probe(kServer, 0, 64, 1500, kNoReverseLookup, &result));
  EXPECT_GE(result.rtt_ms, 1u);
  ExpectMicrosecondsAgree(result);
}

TEST_P(EchoProbeLabTest, SilentHostTimesOutWithNoAddress) {
  EchoResult result;
  EXPECT_FALSE(Probe(kSilentHost, 0, 64, 400, 0, &result));
  EXPECT_EQ(result.status, kIpReqTimedOut);
  EXPECT_TRUE(result.address.is_unspecified());
  EXPECT_EQ(result.rtt_ms, 0u);
  EXPECT_EQ(result.rtt_us, 0u);
  EXPECT_FALSE(result.has_name);
  EXPECT_EQ(LastSocketError(), static_cast<int>(kIpReqTimedOut));
  EXPECT_EQ(lab_->ServerEchoCount(kSilentHost), 1);
}

TEST_P(EchoProbeLabTest, UnreachableHostIsReportedByTheRouter) {
  // Each of a quick run, as a poll or several tests in a row send them: r2 answers every one.
  constexpr int kEchoes = 8;
  for (int i = 0; i < kEchoes; ++i) {
    SCOPED_TRACE(i);
    EchoResult result;
    EXPECT_FALSE(Probe(kUnreachableHost, 0, 64, 1500, i == 0 ? 0 : kNoReverseLookup, &result));
    EXPECT_EQ(result.status, kIpDestHostUnreachable);
    EXPECT_EQ(StatusText(result.status), "Destination host unreachable");
    EXPECT_EQ(result.address, Ip(kRouter2));
    if (i == 0) {
      EXPECT_EQ(result.host_name, kRouter2Name);
    }
    EXPECT_GE(result.rtt_ms, 1u);
    ExpectMicrosecondsAgree(result);
  }
  EXPECT_EQ(lab_->EchoesEnteringRouter(2)[kUnreachableHost], kEchoes);
}

TEST_P(EchoProbeLabTest, ShortTtlExpiresAtTheRouterOnTheWay) {
  struct Case {
    uint32_t ttl;
    uint32_t status;
    const char* address;
    const char* name;
  } cases[] = {
      {1, kIpTtlExpiredTransit, kRouter1, kRouter1Name},
      {2, kIpTtlExpiredTransit, kRouter2, kRouter2Name},
      {257, kIpTtlExpiredTransit, kRouter1, kRouter1Name},  // only the low 8 bits count
      {3, kIpSuccess, kServer, kServerName},
  };
  for (const Case& c : cases) {
    EchoResult result;
    Probe(kServer, 0, c.ttl, 1500, 0, &result);
    EXPECT_EQ(result.status, c.status) << "ttl " << c.ttl;
    EXPECT_EQ(result.address, Ip(c.address)) << "ttl " << c.ttl;
    EXPECT_EQ(result.host_name, c.name) << "ttl " << c.ttl;
  }
}

TEST_P(EchoProbeLabTest, SilentRouterLeavesTheProbeUnanswered) {
  ASSERT_TRUE(lab_->SilenceRouter(1, true));
  EchoResult result;
  EXPECT_FALSE(Probe(kServer, 0, 1, 400, 0, &result));
  EXPECT_EQ(result.status, kIpReqTimedOut);
  EXPECT_TRUE(result.address.is_unspecified());
  // The router still forwards: further hops answer as before.
  EXPECT_FALSE(Probe(kServer, 0, 2, 1500, 0, &result));
  EXPECT_EQ(result.address, Ip(kRouter2));
}

TEST_P(EchoProbeLabTest, DataSizeTtlAndTosArriveAsSet) {
  struct Case {
    uint32_t data_size;
    uint32_t ttl_argument;
    int ttl_sent;
    uint32_t tos_argument;
    int tos_sent;
  } cases[] = {
      {0, 64, 64, 0, 0},
      {100, 300, 44, 0xB8, 0xB8},     // only the low 8 bits of the TTL count
      {1472, 128, 128, 0x128, 0x28},  // and of the type of service
      {4000, 255, 255, 0x10, 0x10},   // 4000: fragmented on the way
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(lab_->Reset());
    EchoResult result;
    EXPECT_TRUE(EchoProbe(net_, kServer, c.data_size, c.ttl_argument, c.tos_argument, 1500,
                          kNoReverseLookup, &result))
        << c.data_size;
    std::vector<SeenEcho> seen = lab_->ServerEchoes();
    ASSERT_EQ(seen.size(), 1u) << c.data_size;
    EXPECT_EQ(seen[0].data_size, c.data_size);
    EXPECT_EQ(seen[0].ttl + kRoutersToServer, c.ttl_sent) << "TTL argument " << c.ttl_argument;
    EXPECT_EQ(seen[0].tos, c.tos_sent) << "TOS argument " << c.tos_argument;
    EXPECT_EQ(seen[0].source, kClient);
  }
}

// The same over IPv6: the lab's responder answers ICMPv6 echoes after its delay, r2 refuses the
// unreachable address, and both routers answer an expired hop limit.
TEST_P(EchoProbeLabTest, Ipv6ReplyNamesTheServerAndTakesItsTime) {
  constexpr double kDelayMs = 30;
  ASSERT_TRUE(lab_->SetServerDelay(static_cast<int>(kDelayMs)));
  std::vector<double> times;
  std::vector<double> micros;
  for (int i = 0; i < 3; ++i) {
    EchoResult result;
    ASSERT_TRUE(Probe(kServerV6, 32, 64, 1500, i == 0 ? 0 : kNoReverseLookup, &result));
    EXPECT_EQ(result.status, 0u);
    EXPECT_EQ(result.address, Ip(kServerV6));
    if (i == 0) {
      EXPECT_EQ(result.host_name, kServerName);
    }
    times.push_back(result.rtt_ms);
    micros.push_back(result.rtt_us);
    ExpectMicrosecondsAgree(result);
  }
  ExpectRoundTripsAreTheServersTime(kDelayMs, times, micros);
  EXPECT_EQ(lab_->ServerEchoCount(kServerV6), 3);
}

TEST_P(EchoProbeLabTest, Ipv6SilentHostTimesOutWithNoAddress) {
  EchoResult result;
  EXPECT_FALSE(Probe(kSilentHostV6, 0, 64, 400, 0, &result));
  EXPECT_EQ(result.status, kIpReqTimedOut);
  EXPECT_TRUE(result.address.is_unspecified());
  EXPECT_EQ(result.rtt_ms, 0u);
  EXPECT_EQ(result.rtt_us, 0u);
  EXPECT_EQ(lab_->ServerEchoCount(kSilentHostV6), 1);
}

TEST_P(EchoProbeLabTest, Ipv6UnreachableAddressIsReportedByTheRouter) {
  constexpr int kEchoes = 8;
  for (int i = 0; i < kEchoes; ++i) {
    SCOPED_TRACE(i);
    EchoResult result;
    EXPECT_FALSE(Probe(kUnreachableHostV6, 0, 64, 1500, i == 0 ? 0 : kNoReverseLookup, &result));
    EXPECT_EQ(result.status, kIpDestHostUnreachable);
    EXPECT_EQ(StatusText(result.status), "Destination host unreachable");
    EXPECT_EQ(result.address, Ip(kRouter2V6));
    if (i == 0) {
      EXPECT_EQ(result.host_name, kRouter2Name);
    }
    ExpectMicrosecondsAgree(result);
  }
  EXPECT_EQ(lab_->EchoesEnteringRouter(2)[kUnreachableHostV6], kEchoes);
}

TEST_P(EchoProbeLabTest, Ipv6ShortHopLimitExpiresAtTheRouterOnTheWay) {
  struct Case {
    uint32_t hop_limit;
    uint32_t data_size;
    uint32_t status;
    const char* address;
    const char* name;
  } cases[] = {
      {1, 0, kIpTtlExpiredTransit, kRouter1V6, kRouter1Name},
      {2, 0, kIpTtlExpiredTransit, kRouter2V6, kRouter2Name},
      {3, 0, kIpSuccess, kServerV6, kServerName},
      // Fragments leave this host: the routers' answer to the first one quotes our echo.
      {1, 4000, kIpTtlExpiredTransit, kRouter1V6, kRouter1Name},
      {2, 4000, kIpTtlExpiredTransit, kRouter2V6, kRouter2Name},
      {3, 4000, kIpSuccess, kServerV6, kServerName},
  };
  for (const Case& c : cases) {
    EchoResult result;
    Probe(kServerV6, c.data_size, c.hop_limit, 1500, 0, &result);
    EXPECT_EQ(result.status, c.status) << "hop limit " << c.hop_limit << ", " << c.data_size;
    EXPECT_EQ(result.address, Ip(c.address)) << "hop limit " << c.hop_limit << ", " << c.data_size;
    EXPECT_EQ(result.host_name, c.name) << "hop limit " << c.hop_limit;
  }
}

TEST_P(EchoProbeLabTest, Ipv6SilentRouterLeavesTheProbeUnanswered) {
  ASSERT_TRUE(lab_->SilenceRouter(1, true));
  EchoResult result;
  EXPECT_FALSE(Probe(kServerV6, 0, 1, 400, 0, &result));
  EXPECT_EQ(result.status, kIpReqTimedOut);
  EXPECT_TRUE(result.address.is_unspecified());
  EXPECT_FALSE(Probe(kServerV6, 0, 2, 1500, 0, &result));
  EXPECT_EQ(result.address, Ip(kRouter2V6));
}

TEST_P(EchoProbeLabTest, Ipv6DataSizeHopLimitAndTrafficClassArriveAsSet) {
  struct Case {
    uint32_t data_size;
    uint32_t hop_limit_argument;
    int hop_limit_sent;
    uint32_t tclass_argument;
    int tclass_sent;
  } cases[] = {
      {0, 64, 64, 0, 0},
      {100, 300, 44, 0xB8, 0xB8},     // only the low 8 bits of the hop limit count
      {1232, 128, 128, 0x128, 0x28},  // and of the traffic class; 1232 fills IPv6's least MTU
      {4000, 255, 255, 0x10, 0x10},   // 4000: fragmented by this host, reassembled there
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(lab_->Reset());
    EchoResult result;
    EXPECT_TRUE(EchoProbe(net_, kServerV6, c.data_size, c.hop_limit_argument, c.tclass_argument,
                          1500, kNoReverseLookup, &result))
        << c.data_size;
    std::vector<SeenEcho> seen = lab_->ServerEchoes();
    ASSERT_EQ(seen.size(), 1u) << c.data_size;
    EXPECT_EQ(seen[0].destination, kServerV6);
    EXPECT_EQ(seen[0].data_size, c.data_size);
    EXPECT_EQ(seen[0].ttl + kRoutersToServer, c.hop_limit_sent)
        << "hop limit argument " << c.hop_limit_argument;
    EXPECT_EQ(seen[0].tos, c.tclass_sent) << "traffic class argument " << c.tclass_argument;
    EXPECT_EQ(seen[0].source, kClientV6);
  }
}

TEST_P(EchoProbeLabTest, OneHandleProbesBothFamiliesInTurn) {
  // A poll of a list with hosts of both families keeps one handle.
  std::unique_ptr<EchoHandle> handle;
  const char* hosts[] = {kServer, kServerV6, kV6OnlyName, kServer, kServerV6};
  for (const char* host : hosts) {
    EchoResult result;
    EXPECT_TRUE(EchoProbe(net_, handle, host, 16, 64, 0, 1500, kNoReverseLookup, &result)) << host;
    EXPECT_EQ(result.status, 0u) << host;
  }
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(lab_->ServerEchoCount(kServer), 2);
  EXPECT_EQ(lab_->ServerEchoCount(kServerV6), 2);
  EXPECT_EQ(lab_->ServerEchoCount(kV6OnlyHost), 1);
}

INSTANTIATE_TEST_SUITE_P(Sockets, EchoProbeLabTest,
                         ::testing::Values(IcmpSocketMode::kDatagram, IcmpSocketMode::kRaw,
                                           IcmpSocketMode::kHelper),
                         [](const auto& info) {
                           switch (info.param) {
                             case IcmpSocketMode::kDatagram:
                               return "Datagram";
                             case IcmpSocketMode::kRaw:
                               return "Raw";
                             default:
                               return "Helper";
                           }
                         });

TEST_F(LabTestFixture, SystemServicesProbeFromTheClient) {
  // What the program itself uses: the automatic socket choice (datagram here, where the
  // client allows unprivileged ICMP) and the system resolver.
  EchoResult result;
  ASSERT_TRUE(EchoProbe(SystemNetServices(), kServerAlias, 0, 64, 0, 1500, 0, &result));
  EXPECT_EQ(result.host_name, kServerName);
}

}  // namespace
}  // namespace zl::lab
