// Reading ICMPv6 packets that answer an echo: what a raw ICMPv6 socket hands over (the ICMPv6
// message alone, the kernel keeps the IPv6 header) and the echo requests that the error queue of
// a datagram socket gives back. Pure functions of the bytes, so they can be tested and fuzzed
// without sockets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ip_address.h"

namespace zl {

inline constexpr uint8_t kIcmp6EchoRequest = 128;
inline constexpr uint8_t kIcmp6EchoReply = 129;
inline constexpr size_t kIcmp6HeaderSize = 8;
inline constexpr size_t kIp6HeaderSize = 40;
inline constexpr size_t kIp6FragmentHeaderSize = 8;
inline constexpr uint8_t kIp6NextIcmp6 = 58;
inline constexpr uint8_t kIp6NextFragment = 44;

// What one received ICMPv6 message means for the echo being waited for. The sender is not in
// the message: the socket's recvmsg names it.
struct Icmp6Answer {
  bool matched = false;
  uint32_t status = 0;  // 0 for an echo reply, else the echo API's status number
};

// A queued or quoted echo request (at least its first 8 bytes) is ours when its sequence is;
// identifier -1 skips that check (datagram sockets, where the kernel chose it).
bool IsOurEcho6(const uint8_t* icmp6, size_t size, int identifier, uint16_t sequence);

// The ICMPv6 echo request inside an error's quote of the packet that caused it: the quoted IPv6
// header (our requests carry no extension header but a fragment header, and only the first
// fragment holds the ICMPv6 header). Null where the quote is not of an ICMPv6 packet to
// `destination` or is too short to hold the echo's 8 bytes; *size is then left alone.
const uint8_t* QuotedEcho6(const uint8_t* quote, size_t* size, const IpAddress::Bytes& destination);

// The sequence of the echo a raw ICMPv6 socket's message may answer: an echo reply's own, or
// that of the echo request an error quotes. False when the message is neither. Only a first
// look, to find which of many echoes in flight to match it against with ParseRawIcmp6Packet.
bool AnsweredSequence6(const uint8_t* packet, size_t size, uint16_t* sequence);

// One message from a raw ICMPv6 socket, sent by `sender` (the socket's recvmsg names it): the
// echo reply to (identifier, sequence) from `destination` itself, or an ICMPv6 error from any
// node that quotes that echo on its way to `destination`. Anything else does not match. The
// kernel has checked the checksum already (it always does on ICMPv6 raw sockets).
Icmp6Answer ParseRawIcmp6Packet(const uint8_t* packet, size_t size, const IpAddress::Bytes& sender,
                                const IpAddress::Bytes& destination, uint16_t identifier,
                                uint16_t sequence);

}  // namespace zl
