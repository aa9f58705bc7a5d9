#include "platform/probe_protocol.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace zl {
namespace {

// The line's fields, split at single spaces; nothing for an empty field (two spaces, a space
// at either end) or more fields than `most`.
std::optional<std::vector<std::string_view>> Fields(std::string_view line, size_t most) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  for (;;) {
    const size_t space = line.find(' ', at);
    const std::string_view field =
        line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
    if (field.empty() || fields.size() == most) return std::nullopt;
    fields.push_back(field);
    if (space == std::string_view::npos) return fields;
    at = space + 1;
  }
}

// Plain decimal no larger than `max`: digits only, no leading zero but in "0" itself.
std::optional<uint64_t> Number(std::string_view text, uint64_t max) {
  if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (digit > max || value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// ADDRESS SCOPE: inet_pton's strict forms (a dotted quad, or IPv6 text), and the interface
// index, which only a link-local IPv6 address may have.
std::optional<IpAddress> Address(std::string_view text, std::string_view scope_text) {
  const auto scope = Number(scope_text, std::numeric_limits<uint32_t>::max());
  // inet_pton reads up to a NUL: one inside the field would hide what follows it.
  if (!scope || text.size() >= INET6_ADDRSTRLEN || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  char copy[INET6_ADDRSTRLEN] = {};
  std::memcpy(copy, text.data(), text.size());
  IpAddress address;
  in_addr v4{};
  IpAddress::Bytes v6{};
  if (text.find(':') == std::string_view::npos) {
    if (inet_pton(AF_INET, copy, &v4) != 1 || *scope != 0) return std::nullopt;
    return IpAddress::FromV4(v4.s_addr);
  }
  if (inet_pton(AF_INET6, copy, v6.data()) != 1) return std::nullopt;
  address = IpAddress::FromV6(v6, static_cast<uint32_t>(*scope));
  // A scope where the address takes none, or a mapped IPv4 address in IPv6 text: not the
  // one spelling that Format writes.
  if (address.scope_id() != *scope || address.is_v4()) return std::nullopt;
  return address;
}

std::string AddressFields(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.is_v4()) {
    in_addr v4{address.v4()};
    inet_ntop(AF_INET, &v4, text, sizeof text);
  } else {
    inet_ntop(AF_INET6, address.bytes().data(), text, sizeof text);
  }
  return std::string(text) + " " + std::to_string(address.scope_id());
}

}  // namespace

std::optional<ProbeRequest> ParseProbeRequest(std::string_view line) {
  const auto f = Fields(line, 8);
  if (!f || f->size() != 8 || (*f)[0] != "echo") return std::nullopt;
  const auto token = Number((*f)[1], std::numeric_limits<uint64_t>::max());
  const auto address = Address((*f)[2], (*f)[3]);
  const auto ttl = Number((*f)[4], 255);
  const auto size = Number((*f)[5], kProbeMaxDataSize);
  const auto tos = Number((*f)[6], 255);
  const auto timeout = Number((*f)[7], kProbeMaxTimeoutMs);
  if (!token || *token == 0 || !address || !ttl || *ttl == 0 || !size || !tos || !timeout ||
      *timeout == 0) {
    return std::nullopt;
  }
  ProbeRequest r;
  r.token = *token;
  r.destination = *address;
  r.ttl = static_cast<uint8_t>(*ttl);
  r.data_size = static_cast<uint32_t>(*size);
  r.tos = static_cast<uint8_t>(*tos);
  r.timeout_ms = static_cast<uint32_t>(*timeout);
  return r;
}

uint64_t TokenOfBadRequest(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  std::string_view rest = line.substr(space + 1);
  rest = rest.substr(0, rest.find(' '));
  return Number(rest, std::numeric_limits<uint64_t>::max()).value_or(0);
}

std::optional<ProbeReply> ParseProbeReply(std::string_view line) {
  const auto f = Fields(line, 7);
  if (!f) return std::nullopt;
  constexpr uint64_t k32 = std::numeric_limits<uint32_t>::max();
  ProbeReply r;
  if ((*f)[0] == "ready" && f->size() == 3) {
    const auto v4 = Number((*f)[1], k32), v6 = Number((*f)[2], k32);
    if (!v4 || !v6) return std::nullopt;
    r.kind = ProbeReplyKind::kReady;
    r.v4_error = static_cast<uint32_t>(*v4);
    r.v6_error = static_cast<uint32_t>(*v6);
    return r;
  }
  if ((*f)[0] == "refused" && f->size() == 2) {
    const auto token = Number((*f)[1], std::numeric_limits<uint64_t>::max());
    if (!token) return std::nullopt;
    r.kind = ProbeReplyKind::kRefused;
    r.token = *token;
    return r;
  }
  if ((*f)[0] != "reply" || f->size() != 7) return std::nullopt;
  const auto token = Number((*f)[1], std::numeric_limits<uint64_t>::max());
  const auto status = Number((*f)[2], k32);
  const auto answers = Number((*f)[3], 1);
  const auto address = Address((*f)[4], (*f)[5]);
  const auto rtt = Number((*f)[6], k32);
  if (!token || *token == 0 || !status || !answers || !address || !rtt) return std::nullopt;
  r.kind = ProbeReplyKind::kReply;
  r.token = *token;
  r.status = static_cast<uint32_t>(*status);
  r.answers = static_cast<uint32_t>(*answers);
  r.address = *address;
  r.rtt_us = static_cast<uint32_t>(*rtt);
  return r;
}

std::string FormatProbeRequest(const ProbeRequest& r) {
  return "echo " + std::to_string(r.token) + " " + AddressFields(r.destination) + " " +
         std::to_string(r.ttl) + " " + std::to_string(r.data_size) + " " + std::to_string(r.tos) +
         " " + std::to_string(r.timeout_ms) + "\n";
}

std::string FormatProbeReply(const ProbeReply& r) {
  switch (r.kind) {
    case ProbeReplyKind::kReady:
      return "ready " + std::to_string(r.v4_error) + " " + std::to_string(r.v6_error) + "\n";
    case ProbeReplyKind::kRefused:
      return "refused " + std::to_string(r.token) + "\n";
    case ProbeReplyKind::kReply:
      break;
  }
  return "reply " + std::to_string(r.token) + " " + std::to_string(r.status) + " " +
         std::to_string(r.answers) + " " + AddressFields(r.address) + " " +
         std::to_string(r.rtt_us) + "\n";
}

bool ProbeLineReader::Next(std::string* line, bool* overlong) {
  *overlong = false;
  for (;;) {
    const size_t end = buffer_.find('\n', start_);
    if (end == std::string::npos) {
      if (!skipping_ && pending() >= kProbeLineMax) {
        // Longer than any line may be, and not ended yet: drop what came and what is to come
        // up to its end, and say so once.
        skipping_ = true;
        buffer_.clear();
        start_ = 0;
        line->clear();
        *overlong = true;
        return true;
      }
      if (skipping_) {
        buffer_.clear();
        start_ = 0;
      } else if (start_ > 0) {
        buffer_.erase(0, start_);
        start_ = 0;
      }
      return false;
    }
    const size_t length = end - start_;
    const size_t from = start_;
    start_ = end + 1;
    if (skipping_) {
      skipping_ = false;
      continue;  // the end of the line already refused
    }
    if (length + 1 > kProbeLineMax) {
      line->clear();
      *overlong = true;
      return true;
    }
    line->assign(buffer_, from, length);
    return true;
  }
}

}  // namespace zl
