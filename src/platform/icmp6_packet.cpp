/*
 * Matches received ICMPv6 messages to echo requests by identifier, sequence and destination. An
 * error carries a quote of the packet that caused it, so QuotedEcho6 walks that quote's IPv6
 * header to the echo inside, for both AnsweredSequence6 and ParseRawIcmp6Packet. The former only
 * extracts a sequence; the latter makes the full match and picks the status. Nothing is kept
 * between calls.
 */
#include "platform/icmp6_packet.h"

#include <cstring>

#include "platform/icmp6_status.h"
#include "platform/icmp_packet.h"
#include "platform/status_code.h"

namespace zl {

bool IsOurEcho6(const uint8_t* icmp6, size_t size, int identifier, uint16_t sequence) {
  if (size < kIcmp6HeaderSize || icmp6[0] != kIcmp6EchoRequest) return false;
  // An identifier of 0 or more is compared, so the raw path, which passes a uint16_t, never skips
  // this check.
  if (identifier >= 0 && Read16(icmp6 + 4) != identifier) return false;
  return Read16(icmp6 + 6) == sequence;
}

const uint8_t* QuotedEcho6(const uint8_t* quote, size_t* size,
                           const IpAddress::Bytes& destination) {
  size_t left = *size;
  if (left < kIp6HeaderSize || (quote[0] >> 4) != 6) return nullptr;
  // The destination address fills bytes 24 to 39 of the IPv6 header, within the 40 bytes checked
  // above.
  if (std::memcmp(quote + 24, destination.data(), destination.size()) != 0) return nullptr;
  uint8_t next = quote[6];
  const uint8_t* at = quote + kIp6HeaderSize;
  left -= kIp6HeaderSize;
  if (next == kIp6NextFragment) {
    // A large echo leaves this host in fragments; only the first (offset 0) starts with the
    // ICMPv6 header, a later one quotes the middle of our data.
    if (left < kIp6FragmentHeaderSize || (Read16(at + 2) & 0xFFF8) != 0) return nullptr;
    next = at[0];
    at += kIp6FragmentHeaderSize;
    left -= kIp6FragmentHeaderSize;
  }
  // Without a fragment header the quote needs at least 40 + 8 = 48 bytes, with one 56.
  if (next != kIp6NextIcmp6 || left < kIcmp6HeaderSize) return nullptr;
  *size = left;
  return at;
}

bool AnsweredSequence6(const uint8_t* packet, size_t size, uint16_t* sequence) {
  if (size < kIcmp6HeaderSize) return false;
  if (packet[0] == kIcmp6EchoReply) {
    *sequence = Read16(packet + 6);
    return true;
  }
  // The quote's own destination is what it is: QuotedEcho6 is asked with it.
  size_t quoted_size = size - kIcmp6HeaderSize;
  const uint8_t* quote = packet + kIcmp6HeaderSize;
  // Must precede the copy, which reads up to byte 39 of the quote.
  if (quoted_size < kIp6HeaderSize) return false;
  IpAddress::Bytes destination;
  std::memcpy(destination.data(), quote + 24, destination.size());
  const uint8_t* echo = QuotedEcho6(quote, &quoted_size, destination);
  if (echo == nullptr) return false;
  *sequence = Read16(echo + 6);
  return true;
}

Icmp6Answer ParseRawIcmp6Packet(const uint8_t* packet, size_t size, const IpAddress::Bytes& sender,
                                const IpAddress::Bytes& destination, uint16_t identifier,
                                uint16_t sequence) {
  Icmp6Answer answer;
  if (size < kIcmp6HeaderSize) return answer;
  const uint8_t type = packet[0];
  if (type == kIcmp6EchoReply) {
    if (Read16(packet + 4) != identifier || Read16(packet + 6) != sequence) return answer;
    // Only the destination itself answers an echo: a reply from anyone else is forged.
    if (sender != destination) return answer;
    return {true, kIpSuccess};
  }
  if (type != kIcmp6DestUnreach && type != kIcmp6PacketTooBig && type != kIcmp6TimeExceeded &&
      type != kIcmp6ParameterProblem) {
    return answer;
  }
  size_t quoted_size = size - kIcmp6HeaderSize;
  const uint8_t* echo = QuotedEcho6(packet + kIcmp6HeaderSize, &quoted_size, destination);
  // quoted_size now counts from the echo's own header, no longer from the quoted IPv6 header.
  if (echo == nullptr || !IsOurEcho6(echo, quoted_size, identifier, sequence)) return answer;
  return {true, StatusFromIcmp6Error(type, packet[1])};
}

}  // namespace zl
