#include "platform/ip_address.h"

#include <net/if.h>

#include <algorithm>
#include <cstring>

namespace zl {
namespace {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// isspace() of the C library for the ASCII range, whatever the locale.
bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One number of inet_addr's grammar from s[*i] on, as strtoul with base 0 reads it after a
// leading digit: "0x" and hex digits, "0" and octal digits, or decimal. Values past 32 bits stop
// growing (they are refused either way). A "0x" without a hex digit after it reads as "0" and
// leaves the 'x' unread, as strtoul does.
uint64_t ReadAtonNumber(std::string_view s, size_t* i) {
  constexpr uint64_t kCap = uint64_t{1} << 33;
  size_t at = *i;
  unsigned base = 10;
  if (s[at] == '0') {
    if (at + 2 < s.size() && (s[at + 1] == 'x' || s[at + 1] == 'X') && HexValue(s[at + 2]) >= 0) {
      base = 16;
      at += 2;
    } else {
      base = 8;
    }
  }
  uint64_t value = 0;
  for (; at < s.size(); ++at) {
    const int digit = HexValue(s[at]);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) break;
    value = value * base + static_cast<unsigned>(digit);
    if (value > kCap) value = kCap;
  }
  *i = at;
  return value;
}

// inet_addr's forms, read as glibc reads them: "a", "a.b", "a.b.c" or "a.b.c.d", the last part
// filling the bytes that remain, and the text may go on after a blank.
bool ParseInetAddr(std::string_view s, uint32_t* out) {
  uint8_t bytes[4] = {};
  int parts = 0;
  size_t i = 0;
  uint64_t value = 0;
  for (;;) {
    if (i >= s.size() || !IsDigit(s[i])) return false;
    value = ReadAtonNumber(s, &i);
    if (i < s.size() && s[i] == '.') {
      if (parts > 2 || value > 0xff) return false;
      bytes[parts++] = static_cast<uint8_t>(value);
      ++i;
      continue;
    }
    break;
  }
  if (i < s.size() && !IsAsciiSpace(s[i])) return false;
  constexpr uint64_t kLastPartMax[4] = {0xffffffffu, 0xffffffu, 0xffffu, 0xffu};
  if (value > kLastPartMax[parts]) return false;
  for (int b = 3; b >= parts; --b) {
    bytes[b] = static_cast<uint8_t>(value & 0xff);
    value >>= 8;
  }
  std::memcpy(out, bytes, 4);
  return true;
}

// A strict dotted quad, as the tail of IPv6 text: four decimal parts of 0 to 255, no leading
// zeros.
bool ParseDottedQuad(std::string_view s, uint8_t out[4]) {
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= s.size() || s[i] != '.') return false;
      ++i;
    }
    const size_t start = i;
    unsigned value = 0;
    while (i < s.size() && IsDigit(s[i]) && i - start < 3) value = value * 10 + (s[i++] - '0');
    const size_t digits = i - start;
    if (digits == 0 || value > 255 || (digits > 1 && s[start] == '0')) return false;
    out[part] = static_cast<uint8_t>(value);
  }
  return i == s.size();
}

// RFC 4291 text of an address without brackets or zone.
bool ParseIpv6(std::string_view s, IpAddress::Bytes* out) {
  uint16_t groups[8] = {};
  int count = 0;
  int gap = -1;  // groups before the "::", or -1 without one
  size_t i = 0;
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    gap = 0;
    i = 2;
  } else if (s.empty() || s[0] == ':') {
    return false;
  }
  uint8_t tail[4];
  bool has_tail = false;
  while (i < s.size()) {
    const size_t end = std::min(s.find(':', i), s.size());
    const std::string_view token = s.substr(i, end - i);
    if (token.find('.') != std::string_view::npos) {
      // An IPv4 tail ends the text and takes the last two groups.
      if (end != s.size() || count > 6 || !ParseDottedQuad(token, tail)) return false;
      has_tail = true;
      count += 2;
      break;
    }
    if (token.empty() || token.size() > 4 || count == 8) return false;
    unsigned value = 0;
    for (char c : token) {
      const int digit = HexValue(c);
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    groups[count++] = static_cast<uint16_t>(value);
    if (end == s.size()) break;
    i = end + 1;
    if (i < s.size() && s[i] == ':') {
      if (gap >= 0) return false;
      gap = count;
      ++i;
    } else if (i == s.size()) {
      return false;  // a single ':' at the end
    }
  }
  if (gap < 0 ? count != 8 : count > 7) return false;  // "::" stands for one group or more
  IpAddress::Bytes bytes{};
  const int head = gap < 0 ? count : gap;
  const int hex_groups = has_tail ? count - 2 : count;
  for (int g = 0; g < hex_groups; ++g) {
    const int at = g < head ? g : 8 - count + g;
    bytes[2 * at] = static_cast<uint8_t>(groups[g] >> 8);
    bytes[2 * at + 1] = static_cast<uint8_t>(groups[g] & 0xff);
  }
  if (has_tail) std::memcpy(&bytes[12], tail, 4);
  *out = bytes;
  return true;
}

// Bytes that no Linux interface name holds, and that would make the text ambiguous.
bool IsZoneByte(char c) {
  return !IsAsciiSpace(c) && c != '\0' && c != '/' && c != ':' && c != '%' && c != '[' && c != ']';
}

// The interface a zone (already checked for its bytes) names: an interface name, or the
// decimal index of an interface that exists.
IpParseError ResolveZone(std::string_view zone, const InterfaceNames& interfaces, uint32_t* index) {
  // A name first: Linux lets an interface be called "3".
  if (zone.size() < IF_NAMESIZE) {
    *index = interfaces.IndexOf(zone);
    if (*index != 0) return IpParseError::kNone;
  }
  uint64_t value = 0;
  for (char c : zone) {
    if (!IsDigit(c) || value > 0xffffffffu) return IpParseError::kUnknownInterface;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 0xffffffffu) return IpParseError::kUnknownInterface;
  if (interfaces.NameOf(static_cast<uint32_t>(value)).empty()) {
    return IpParseError::kUnknownInterface;
  }
  *index = static_cast<uint32_t>(value);
  return IpParseError::kNone;
}

class LinuxInterfaces : public InterfaceNames {
 public:
  uint32_t IndexOf(std::string_view name) const override {
    char buffer[IF_NAMESIZE] = {};
    if (name.empty() || name.size() >= sizeof buffer || name.find('\0') != name.npos) return 0;
    std::memcpy(buffer, name.data(), name.size());
    return if_nametoindex(buffer);
  }
  std::string NameOf(uint32_t index) const override {
    char buffer[IF_NAMESIZE] = {};
    if (index == 0 || if_indextoname(index, buffer) == nullptr) return {};
    return std::string(buffer, strnlen(buffer, sizeof buffer));
  }
};

}  // namespace

IpAddress IpAddress::FromV4(uint32_t network_order) {
  IpAddress a;
  std::memcpy(&a.bytes_[12], &network_order, 4);
  return a;
}

IpAddress IpAddress::FromV6(const Bytes& bytes, uint32_t scope_id) {
  IpAddress a;
  a.bytes_ = bytes;
  a.scope_id_ = !a.is_v4() && a.is_link_local() ? scope_id : 0;
  return a;
}

bool IpAddress::is_v4() const {
  return std::memcmp(bytes_.data(), kMappedPrefix, sizeof kMappedPrefix) == 0;
}

uint32_t IpAddress::v4() const {
  uint32_t value = 0;
  if (is_v4()) std::memcpy(&value, &bytes_[12], 4);
  return value;
}

bool IpAddress::is_link_local() const {
  if (is_v4()) return bytes_[12] == 169 && bytes_[13] == 254;
  return (bytes_[0] == 0xfe && (bytes_[1] & 0xc0) == 0x80) ||
         (bytes_[0] == 0xff && (bytes_[1] & 0x0f) == 0x02);
}

bool IpAddress::is_unspecified() const {
  if (is_v4()) return v4() == 0;
  return std::all_of(bytes_.begin(), bytes_.end(), [](uint8_t b) { return b == 0; });
}

const InterfaceNames& SystemInterfaces() {
  static const LinuxInterfaces interfaces;
  return interfaces;
}

IpParseResult ParseIpAddress(std::string_view text, const InterfaceNames& interfaces) {
  const IpParseResult malformed{{}, IpParseError::kMalformed};
  // The C library would read only up to a NUL: an address other than the text's.
  if (text.find('\0') != text.npos) return malformed;
  const bool bracketed = !text.empty() && text.front() == '[';
  if (!bracketed) {
    uint32_t v4 = 0;
    if (ParseInetAddr(text, &v4)) return {IpAddress::FromV4(v4), IpParseError::kNone};
  }
  // Blanks after an IPv6 address are let be, as they are after IPv4.
  while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
  if (bracketed) {
    if (text.size() < 2 || text.back() != ']') return malformed;
    text = text.substr(1, text.size() - 2);
  }
  std::string_view zone;
  const size_t percent = text.find('%');
  const bool has_zone = percent != text.npos;
  if (has_zone) {
    zone = text.substr(percent + 1);
    text = text.substr(0, percent);
  }
  IpAddress::Bytes bytes;
  if (!ParseIpv6(text, &bytes)) return malformed;
  IpAddress address = IpAddress::FromV6(bytes);
  if (!has_zone) return {address, IpParseError::kNone};
  if (zone.empty() || !std::all_of(zone.begin(), zone.end(), IsZoneByte)) return malformed;
  if (address.is_v4() || !address.is_link_local()) return {{}, IpParseError::kZoneNotLinkLocal};
  uint32_t index = 0;
  const IpParseError error = ResolveZone(zone, interfaces, &index);
  if (error != IpParseError::kNone) return {{}, error};
  return {IpAddress::FromV6(bytes, index), IpParseError::kNone};
}

std::string FormatIpAddress(const IpAddress& address, const InterfaceNames& interfaces) {
  const IpAddress::Bytes& b = address.bytes();
  std::string text;
  if (address.is_v4()) {
    for (int i = 12; i < 16; ++i) {
      if (i > 12) text += '.';
      text += std::to_string(b[i]);
    }
    return text;
  }
  uint16_t groups[8];
  for (int g = 0; g < 8; ++g) groups[g] = static_cast<uint16_t>((b[2 * g] << 8) | b[2 * g + 1]);
  // The longest run of two or more zero groups; the first of equal runs.
  int best_start = -1;
  int best_length = 1;
  for (int g = 0; g < 8;) {
    if (groups[g] != 0) {
      ++g;
      continue;
    }
    int end = g;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - g > best_length) {
      best_start = g;
      best_length = end - g;
    }
    g = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (int g = 0; g < 8; ++g) {
    if (g == best_start) {
      text += "::";
      g += best_length - 1;
      continue;
    }
    if (g > 0 && g != best_start + best_length) text += ':';
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int nibble = (groups[g] >> shift) & 0xf;
      if (nibble != 0 || started || shift == 0) {
        text += kHex[nibble];
        started = true;
      }
    }
  }
  if (address.scope_id() != 0) {
    const std::string name = interfaces.NameOf(address.scope_id());
    text += '%';
    text += name.empty() ? std::to_string(address.scope_id()) : name;
  }
  return text;
}

std::string ReverseLookupName(const IpAddress& address) {
  const IpAddress::Bytes& b = address.bytes();
  std::string name;
  if (address.is_v4()) {
    for (int i = 15; i >= 12; --i) name += std::to_string(b[i]) + '.';
    return name + "in-addr.arpa";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 15; i >= 0; --i) {
    name += kHex[b[i] & 0xf];
    name += '.';
    name += kHex[b[i] >> 4];
    name += '.';
  }
  return name + "ip6.arpa";
}

}  // namespace zl
