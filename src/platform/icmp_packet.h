// Reading ICMP packets that answer an echo: a raw socket's packets (IP header, then ICMP) and
// the echo requests that the error queue of a datagram socket hands back. Pure functions of the
// bytes, so they can be tested and fuzzed without sockets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zl {

inline constexpr uint8_t kIcmpEchoReply = 0;
inline constexpr uint8_t kIcmpDestUnreach = 3;
inline constexpr uint8_t kIcmpSourceQuench = 4;
inline constexpr uint8_t kIcmpEchoRequest = 8;
inline constexpr uint8_t kIcmpTimeExceeded = 11;
inline constexpr uint8_t kIcmpParameterProblem = 12;
inline constexpr size_t kIcmpHeaderSize = 8;
inline constexpr size_t kIpMinHeaderSize = 20;

// A 16-bit field in network byte order.
inline uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// What one received packet means for the echo being waited for.
struct IcmpAnswer {
  bool matched = false;
  uint32_t status = 0;   // 0 for an echo reply, else the echo API's status number
  uint32_t address = 0;  // who answered, network byte order
};

// A quoted or queued echo request (its first 8 bytes of ICMP) is ours when its sequence is;
// identifier -1 skips that check (datagram sockets, where the kernel chose it).
bool IsOurEcho(const uint8_t* icmp, size_t size, int identifier, uint16_t sequence);

// One packet from a raw ICMP socket: the echo reply to (identifier, sequence) from `destination`
// itself, or an ICMP error from any node that quotes that echo on its way to `destination`.
// Anything else does not match. The ICMP
// checksum is checked, since raw sockets see packets before ICMP itself has.
IcmpAnswer ParseRawPacket(const uint8_t* packet, size_t size, uint32_t destination,
                          uint16_t identifier, uint16_t sequence);

// The sequence of the echo a raw socket's packet may answer: an echo reply's own, or that of the
// echo request an error quotes. False when the packet is neither. Only a first look, to find
// which of many echoes in flight to match it against with ParseRawPacket.
bool AnsweredSequence(const uint8_t* packet, size_t size, uint16_t* sequence);

// ICMP error type and code to the echo API's status numbering (11002 and up).
uint32_t StatusFromIcmpError(uint8_t type, uint8_t code);

}  // namespace zl
