// The Internet checksum (RFC 1071) of ICMP messages: the one's complement of the one's
// complement sum of the message's 16-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zl {

inline uint16_t InternetChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += (uint32_t{data[i]} << 8) | data[i + 1];
  if (size % 2 != 0) sum += uint32_t{data[size - 1]} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

}  // namespace zl
