// Packets of a raw ICMP socket against the echo they may answer: the first 8 bytes choose the
// echo (destination, identifier, sequence), the rest is the packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/icmp_packet.h"
#include "platform/status_code.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint32_t destination;
  std::memcpy(&destination, data, 4);
  const uint16_t identifier = zl::Read16(data + 4);
  const uint16_t sequence = zl::Read16(data + 6);
  const uint8_t* packet = data + 8;
  const size_t packet_size = size - 8;

  zl::IcmpAnswer answer =
      zl::ParseRawPacket(packet, packet_size, destination, identifier, sequence);
  if (!answer.matched) return 0;
  // A match is a whole IP header and ICMP header from the sender it names ...
  Check(packet_size >= zl::kIpMinHeaderSize);
  const size_t ihl = size_t{packet[0] & 0x0Fu} * 4;
  Check(ihl >= zl::kIpMinHeaderSize && packet_size >= ihl + zl::kIcmpHeaderSize);
  Check(std::memcmp(&answer.address, packet + 12, 4) == 0);
  const uint8_t* icmp = packet + ihl;
  if (icmp[0] == zl::kIcmpEchoReply) {
    // ... an echo reply to exactly our echo, from where it went ...
    Check(answer.status == zl::kIpSuccess);
    Check(answer.address == destination);
    Check(zl::Read16(icmp + 4) == identifier && zl::Read16(icmp + 6) == sequence);
  } else {
    // ... or an error that quotes our echo request on its way to our destination.
    Check(answer.status >= zl::kIpDestNetUnreachable && answer.status <= zl::kIpGeneralFailure);
    Check(answer.status == zl::StatusFromIcmpError(icmp[0], icmp[1]));
    const uint8_t* quoted = icmp + zl::kIcmpHeaderSize;
    const size_t quoted_ihl = size_t{quoted[0] & 0x0Fu} * 4;
    Check(packet_size >= ihl + zl::kIcmpHeaderSize + quoted_ihl + zl::kIcmpHeaderSize);
    Check(std::memcmp(quoted + 16, &destination, 4) == 0);
    Check(zl::IsOurEcho(quoted + quoted_ihl, zl::kIcmpHeaderSize, identifier, sequence));
  }
  return 0;
}
