// ICMPv6 errors (RFC 4443) in the echo API's status numbering, so an echo or a trace over IPv6
// reports the same statuses and texts as over IPv4.
#pragma once

#include <cstdint>

namespace zl {

inline constexpr uint8_t kIcmp6DestUnreach = 1;
inline constexpr uint8_t kIcmp6PacketTooBig = 2;
inline constexpr uint8_t kIcmp6TimeExceeded = 3;
inline constexpr uint8_t kIcmp6ParameterProblem = 4;

// The nearest status (11002 and up) to an ICMPv6 error type and code; kIpGeneralFailure for a
// type that is no error Zephlink knows.
uint32_t StatusFromIcmp6Error(uint8_t type, uint8_t code);

}  // namespace zl
