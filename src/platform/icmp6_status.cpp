#include "platform/icmp6_status.h"

#include "platform/status_code.h"

namespace zl {
namespace {

constexpr int kAnyCode = -1;

struct Icmp6StatusRow {
  uint8_t type;
  int code;  // kAnyCode: every code of the type without a row of its own
  uint32_t status;
};

// Each row names the IPv4 status whose text tells the user the same thing; the IPv4 table in
// icmp_packet.cpp was the guide where ICMPv6 has a counterpart.
constexpr Icmp6StatusRow kIcmp6Statuses[] = {
    // No route to destination: no router knows the way to the destination's network, what the
    // IPv4 "network unreachable" says.
    {kIcmp6DestUnreach, 0, kIpDestNetUnreachable},
    // Communication administratively prohibited: a filter refuses the host, like IPv4's
    // "communication administratively prohibited" (code 13), which reads as host unreachable.
    {kIcmp6DestUnreach, 1, kIpDestHostUnreachable},
    // Beyond scope of source address: the destination cannot be reached from the source's
    // scope (a link-local source towards a global destination); the destination is wrong for
    // this sender, which no reachability status says, so "bad destination".
    {kIcmp6DestUnreach, 2, kIpBadDestination},
    // Address unreachable: the last router found no neighbour of that address, IPv6's host
    // unreachable.
    {kIcmp6DestUnreach, 3, kIpDestHostUnreachable},
    // Port unreachable: the same as in IPv4.
    {kIcmp6DestUnreach, 4, kIpDestPortUnreachable},
    // Source address failed ingress/egress policy: a finer kind of code 1 (RFC 4443 says so),
    // so the same status.
    {kIcmp6DestUnreach, 5, kIpDestHostUnreachable},
    // Reject route to destination: a route refuses the destination's whole prefix, like IPv4's
    // "network administratively prohibited" (code 9), which reads as network unreachable.
    {kIcmp6DestUnreach, 6, kIpDestNetUnreachable},
    // Codes assigned later or not at all: the host cannot be reached, whatever the router's
    // reason, as the IPv4 table does for its remaining codes.
    {kIcmp6DestUnreach, kAnyCode, kIpDestHostUnreachable},
    // Packet too big: the echo exceeds a link's MTU on the way (IPv6 routers never fragment).
    {kIcmp6PacketTooBig, kAnyCode, kIpPacketTooBig},
    // Hop limit exceeded in transit: the trace's answer, IPv4's TTL expired in transit.
    {kIcmp6TimeExceeded, 0, kIpTtlExpiredTransit},
    // Fragment reassembly time exceeded: IPv4's TTL expired during reassembly.
    {kIcmp6TimeExceeded, 1, kIpTtlExpiredReassem},
    // Other time-exceeded codes: in transit, as the IPv4 table reads them.
    {kIcmp6TimeExceeded, kAnyCode, kIpTtlExpiredTransit},
    // Unrecognized next header: the receiver does not know the protocol that follows, which is
    // what IPv4 says with protocol unreachable.
    {kIcmp6ParameterProblem, 1, kIpDestProtUnreachable},
    // Erroneous header field, unrecognized option, incomplete header chain and the rest: a
    // parameter problem.
    {kIcmp6ParameterProblem, kAnyCode, kIpParamProblem},
};

}  // namespace

uint32_t StatusFromIcmp6Error(uint8_t type, uint8_t code) {
  // Rows of a type list their codes before the row for any code, so the first match wins.
  for (const Icmp6StatusRow& row : kIcmp6Statuses) {
    if (row.type == type && (row.code == code || row.code == kAnyCode)) return row.status;
  }
  // Informational messages (128 and up) and unassigned error types: nothing more precise to say.
  return kIpGeneralFailure;
}

}  // namespace zl
