// Status codes of the echo service: those of the ICMP echo API (11001-11018) and Zephlink's own.
// Their texts are in the string table (StatusText).
#pragma once

#include <cstdint>

namespace zl {

inline constexpr uint32_t kIpSuccess = 0;
inline constexpr uint32_t kIpBufTooSmall = 11001;
inline constexpr uint32_t kIpDestNetUnreachable = 11002;
inline constexpr uint32_t kIpDestHostUnreachable = 11003;
inline constexpr uint32_t kIpDestProtUnreachable = 11004;
inline constexpr uint32_t kIpDestPortUnreachable = 11005;
inline constexpr uint32_t kIpNoResources = 11006;
inline constexpr uint32_t kIpBadOption = 11007;
inline constexpr uint32_t kIpHwError = 11008;
inline constexpr uint32_t kIpPacketTooBig = 11009;
inline constexpr uint32_t kIpReqTimedOut = 11010;
inline constexpr uint32_t kIpBadReq = 11011;
inline constexpr uint32_t kIpBadRoute = 11012;
inline constexpr uint32_t kIpTtlExpiredTransit = 11013;
inline constexpr uint32_t kIpTtlExpiredReassem = 11014;
inline constexpr uint32_t kIpParamProblem = 11015;
inline constexpr uint32_t kIpSourceQuench = 11016;
inline constexpr uint32_t kIpOptionTooBig = 11017;
inline constexpr uint32_t kIpBadDestination = 11018;
inline constexpr uint32_t kIpGeneralFailure = 11050;
inline constexpr uint32_t kStMaxHopsExceeded = 11020;
inline constexpr uint32_t kStDnsLookupFailed = 11021;
inline constexpr uint32_t kStTraceAborted = 11022;
inline constexpr uint32_t kStIcmpFailure = 11023;
// An IPv6 address with a zone that cannot be: on an address that is not link-local, or naming
// no interface of this machine.
inline constexpr uint32_t kStZoneNotLinkLocal = 11024;
inline constexpr uint32_t kStUnknownInterface = 11025;

}  // namespace zl
