// ICMPv6 errors read as the statuses (and texts) that the same trouble gives over IPv4.
#include "platform/icmp6_status.h"

#include <gtest/gtest.h>

#include "platform/status_code.h"

namespace zl {
namespace {

TEST(Icmp6StatusTest, MapsEachErrorToItsNearestStatus) {
  const struct {
    uint8_t type;
    uint8_t code;
    uint32_t status;
  } kCases[] = {
      {1, 0, kIpDestNetUnreachable},     // no route to destination
      {1, 1, kIpDestHostUnreachable},    // administratively prohibited
      {1, 2, kIpBadDestination},         // beyond scope of source address
      {1, 3, kIpDestHostUnreachable},    // address unreachable
      {1, 4, kIpDestPortUnreachable},    // port unreachable
      {1, 5, kIpDestHostUnreachable},    // source address failed ingress/egress policy
      {1, 6, kIpDestNetUnreachable},     // reject route to destination
      {1, 7, kIpDestHostUnreachable},    // a code assigned later
      {1, 255, kIpDestHostUnreachable},  // the last code
      {2, 0, kIpPacketTooBig},           // packet too big
      {2, 9, kIpPacketTooBig},           // whatever the code
      {3, 0, kIpTtlExpiredTransit},      // hop limit exceeded in transit
      {3, 1, kIpTtlExpiredReassem},      // fragment reassembly time exceeded
      {3, 2, kIpTtlExpiredTransit},      // an unassigned code
      {4, 0, kIpParamProblem},           // erroneous header field
      {4, 1, kIpDestProtUnreachable},    // unrecognized next header
      {4, 2, kIpParamProblem},           // unrecognized option
      {4, 3, kIpParamProblem},           // first fragment has an incomplete header chain
      {0, 0, kIpGeneralFailure},         // reserved
      {5, 0, kIpGeneralFailure},         // unassigned error type
      {127, 0, kIpGeneralFailure},       // the last error type
      {128, 0, kIpGeneralFailure},       // echo request, no error
      {129, 0, kIpGeneralFailure},       // echo reply
      {255, 255, kIpGeneralFailure},     // the last informational type
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(StatusFromIcmp6Error(c.type, c.code), c.status)
        << "type " << int{c.type} << " code " << int{c.code};
  }
}

}  // namespace
}  // namespace zl
