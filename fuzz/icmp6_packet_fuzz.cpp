// Messages of a raw ICMPv6 socket against the echo they may answer: the first 20 bytes choose
// the echo (destination, identifier, sequence), the next 16 the message's sender, the rest is
// the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/icmp6_packet.h"
#include "platform/icmp6_status.h"
#include "platform/icmp_packet.h"
#include "platform/status_code.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 36) return 0;
  zl::IpAddress::Bytes destination, sender;
  std::memcpy(destination.data(), data, destination.size());
  const uint16_t identifier = zl::Read16(data + 16);
  const uint16_t sequence = zl::Read16(data + 18);
  std::memcpy(sender.data(), data + 20, sender.size());
  const uint8_t* packet = data + 36;
  const size_t packet_size = size - 36;

  const zl::Icmp6Answer answer =
      zl::ParseRawIcmp6Packet(packet, packet_size, sender, destination, identifier, sequence);
  if (!answer.matched) return 0;
  // A match is at least a whole ICMPv6 header ...
  Check(packet_size >= zl::kIcmp6HeaderSize);
  if (packet[0] == zl::kIcmp6EchoReply) {
    // ... of an echo reply to exactly our echo, from where it went ...
    Check(answer.status == zl::kIpSuccess);
    Check(sender == destination);
    Check(zl::Read16(packet + 4) == identifier && zl::Read16(packet + 6) == sequence);
    return 0;
  }
  // ... or of an error that quotes our echo request on its way to our destination, right after
  // the quoted IPv6 header or after a first fragment's header.
  Check(answer.status == zl::StatusFromIcmp6Error(packet[0], packet[1]));
  Check(answer.status >= zl::kIpDestNetUnreachable && answer.status <= zl::kIpGeneralFailure);
  const uint8_t* quoted = packet + zl::kIcmp6HeaderSize;
  const size_t quoted_size = packet_size - zl::kIcmp6HeaderSize;
  Check(quoted_size >= zl::kIp6HeaderSize + zl::kIcmp6HeaderSize);
  Check((quoted[0] >> 4) == 6);
  Check(std::memcmp(quoted + 24, destination.data(), destination.size()) == 0);
  size_t echo_at = zl::kIp6HeaderSize;
  if (quoted[6] == zl::kIp6NextFragment) {
    echo_at += zl::kIp6FragmentHeaderSize;
    Check(quoted_size >= echo_at + zl::kIcmp6HeaderSize);
    Check(quoted[zl::kIp6HeaderSize] == zl::kIp6NextIcmp6);
    Check((zl::Read16(quoted + zl::kIp6HeaderSize + 2) & 0xFFF8) == 0);
  } else {
    Check(quoted[6] == zl::kIp6NextIcmp6);
  }
  Check(zl::IsOurEcho6(quoted + echo_at, zl::kIcmp6HeaderSize, identifier, sequence));
  return 0;
}
