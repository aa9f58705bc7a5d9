// The probe helper's protocol: lines of text over the socket pair between Zephlink and
// zephlink-probe, the small program that alone may hold the raw-socket right. The parent asks
// for echoes, each with a token of its own, and may have many outstanding; the helper answers
// each exactly once, in the order the answers come. Pure functions of the bytes, so both sides
// can be tested and fuzzed without sockets.
//
//   parent -> helper   echo TOKEN ADDRESS SCOPE TTL SIZE TOS TIMEOUT_MS
//   helper -> parent   ready V4_ERROR V6_ERROR               (once, first: errno of each socket)
//                      reply TOKEN STATUS ANSWERS ADDRESS SCOPE RTT_US
//                      refused TOKEN                         (a request it does not take; 0:
//                                                             no token could be read)
//
// Every field is plain decimal without sign or leading zeros (0 itself excepted) but ADDRESS,
// a dotted quad or RFC 4291 IPv6 text; fields are one space apart; a line ends with '\n' and is
// at most kProbeLineMax bytes long with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ip_address.h"

namespace zl {

inline constexpr size_t kProbeLineMax = 160;
// What the helper takes: the ranges the echo service itself takes.
inline constexpr uint32_t kProbeMaxDataSize = 65527;
inline constexpr uint32_t kProbeMaxTimeoutMs = 3600000;

struct ProbeRequest {
  uint64_t token = 0;  // 1 and up; the caller's, returned with the answer
  IpAddress destination;
  uint8_t ttl = 64;  // 1 to 255
  uint32_t data_size = 0;
  uint8_t tos = 0;
  uint32_t timeout_ms = 0;  // 1 to kProbeMaxTimeoutMs
  friend bool operator==(const ProbeRequest&, const ProbeRequest&) = default;
};

enum class ProbeReplyKind { kReady, kReply, kRefused };

struct ProbeReply {
  ProbeReplyKind kind = ProbeReplyKind::kReply;
  uint64_t token = 0;                   // kReply, kRefused
  uint32_t status = 0;                  // kReply: the echo service's status
  uint32_t answers = 0;                 // kReply: 0 or 1
  IpAddress address;                    // kReply: who answered
  uint32_t rtt_us = 0;                  // kReply
  uint32_t v4_error = 0, v6_error = 0;  // kReady
  friend bool operator==(const ProbeReply&, const ProbeReply&) = default;
};

// One line without its '\n'. Nothing: the line is not a well-formed request with every field in
// range (the helper then refuses it, naming the token where one could be read).
std::optional<ProbeRequest> ParseProbeRequest(std::string_view line);
// The token of a line that is no request, where its second field is one; else 0.
uint64_t TokenOfBadRequest(std::string_view line);
std::optional<ProbeReply> ParseProbeReply(std::string_view line);

// Each with its '\n'.
std::string FormatProbeRequest(const ProbeRequest& request);
std::string FormatProbeReply(const ProbeReply& reply);

// Splits a byte stream into lines of at most kProbeLineMax bytes. A longer line is dropped
// whole, and Next then reports it once as an empty optional line so the reader can refuse it.
class ProbeLineReader {
 public:
  void Append(const char* data, size_t size) { buffer_.append(data, size); }
  // The next whole line without its '\n', into *line; false when none is whole yet. *overlong
  // is set for a line that was too long (then *line is empty).
  bool Next(std::string* line, bool* overlong);
  // Bytes held that are not yet a whole line.
  size_t pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  size_t start_ = 0;
  bool skipping_ = false;  // inside a line too long to keep
};

}  // namespace zl
