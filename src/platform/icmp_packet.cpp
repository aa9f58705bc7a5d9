#include "platform/icmp_packet.h"

#include <netinet/in.h>

#include <cstring>

#include "platform/internet_checksum.h"
#include "platform/status_code.h"

namespace zl {

namespace {

uint32_t Read32Raw(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;  // stays in network byte order
}

}  // namespace

bool IsOurEcho(const uint8_t* icmp, size_t size, int identifier, uint16_t sequence) {
  if (size < kIcmpHeaderSize || icmp[0] != kIcmpEchoRequest) return false;
  if (identifier >= 0 && Read16(icmp + 4) != identifier) return false;
  return Read16(icmp + 6) == sequence;
}

IcmpAnswer ParseRawPacket(const uint8_t* packet, size_t size, uint32_t destination,
                          uint16_t identifier, uint16_t sequence) {
  IcmpAnswer answer;
  if (size < kIpMinHeaderSize) return answer;
  size_t ihl = size_t{packet[0] & 0x0Fu} * 4;
  if (ihl < kIpMinHeaderSize || size < ihl + kIcmpHeaderSize) return answer;
  const uint8_t* icmp = packet + ihl;
  size_t icmp_size = size - ihl;
  if (InternetChecksum(icmp, icmp_size) != 0) return answer;
  uint32_t source = Read32Raw(packet + 12);
  uint8_t type = icmp[0];
  if (type == kIcmpEchoReply) {
    // Only the destination itself answers an echo; a reply with our numbers from anyone else
    // is forged (or a broadcast's stray), and taking it would report a host we never asked.
    if (Read16(icmp + 4) != identifier || Read16(icmp + 6) != sequence) return answer;
    if (source != destination) return answer;
    return {true, kIpSuccess, source};
  }
  if (type != kIcmpDestUnreach && type != kIcmpSourceQuench && type != kIcmpTimeExceeded &&
      type != kIcmpParameterProblem) {
    return answer;
  }
  const uint8_t* quoted = icmp + kIcmpHeaderSize;
  size_t quoted_size = icmp_size - kIcmpHeaderSize;
  if (quoted_size < kIpMinHeaderSize) return answer;
  size_t quoted_ihl = size_t{quoted[0] & 0x0Fu} * 4;
  if (quoted_ihl < kIpMinHeaderSize || quoted_size < quoted_ihl + kIcmpHeaderSize) return answer;
  if (quoted[9] != IPPROTO_ICMP || Read32Raw(quoted + 16) != destination) return answer;
  if (!IsOurEcho(quoted + quoted_ihl, quoted_size - quoted_ihl, identifier, sequence)) {
    return answer;
  }
  return {true, StatusFromIcmpError(type, icmp[1]), source};
}

bool AnsweredSequence(const uint8_t* packet, size_t size, uint16_t* sequence) {
  if (size < kIpMinHeaderSize) return false;
  const size_t ihl = size_t{packet[0] & 0x0Fu} * 4;
  if (ihl < kIpMinHeaderSize || size < ihl + kIcmpHeaderSize) return false;
  const uint8_t* icmp = packet + ihl;
  if (icmp[0] == kIcmpEchoReply) {
    *sequence = Read16(icmp + 6);
    return true;
  }
  const size_t quoted_size = size - ihl - kIcmpHeaderSize;
  const uint8_t* quoted = icmp + kIcmpHeaderSize;
  if (quoted_size < kIpMinHeaderSize) return false;
  const size_t quoted_ihl = size_t{quoted[0] & 0x0Fu} * 4;
  if (quoted_ihl < kIpMinHeaderSize || quoted_size < quoted_ihl + kIcmpHeaderSize) return false;
  *sequence = Read16(quoted + quoted_ihl + 6);
  return true;
}

uint32_t StatusFromIcmpError(uint8_t type, uint8_t code) {
  switch (type) {
    case kIcmpDestUnreach:
      switch (code) {
        case 0:   // network unreachable
        case 6:   // destination network unknown
        case 9:   // network administratively prohibited
        case 11:  // network unreachable for this type of service
          return kIpDestNetUnreachable;
        case 2:
          return kIpDestProtUnreachable;
        case 3:
          return kIpDestPortUnreachable;
        case 4:
          return kIpPacketTooBig;
        case 5:
          return kIpBadRoute;  // source route failed
        default:
          // host unreachable or unknown, isolated, prohibited, filtered, precedence: the host
          // cannot be reached, whatever the router's reason
          return kIpDestHostUnreachable;
      }
    case kIcmpTimeExceeded:
      return code == 1 ? kIpTtlExpiredReassem : kIpTtlExpiredTransit;
    case kIcmpParameterProblem:
      return kIpParamProblem;
    case kIcmpSourceQuench:
      return kIpSourceQuench;
    default:
      return kIpGeneralFailure;
  }
}

}  // namespace zl
