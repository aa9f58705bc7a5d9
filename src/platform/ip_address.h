// An IP address of either family, as text comes in (parse) and goes out (canonical text, reverse
// lookup name). IPv4 is kept as its IPv4-mapped IPv6 form, so the two families share one value
// type and one ordering, and a mapped address read anywhere is simply the IPv4 address.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace zl {

class IpAddress {
 public:
  using Bytes = std::array<uint8_t, 16>;

  // 0.0.0.0, like the zero that stands for "no address" in the IPv4 code.
  IpAddress() = default;

  // From the IPv4 value in network byte order, as the code base passes it.
  static IpAddress FromV4(uint32_t network_order);
  // From 16 bytes in network order. An IPv4-mapped address (::ffff:a.b.c.d) becomes the IPv4
  // address. The interface index is kept only for a link-local IPv6 address, the one kind whose
  // meaning depends on it; elsewhere it is 0.
  static IpAddress FromV6(const Bytes& bytes, uint32_t scope_id = 0);

  bool is_v4() const;
  // The IPv4 value in network byte order; 0 for an IPv6 address.
  uint32_t v4() const;
  // The 16 bytes (an IPv4 address as ::ffff:a.b.c.d).
  const Bytes& bytes() const { return bytes_; }
  // The interface a link-local address belongs to (0: none given).
  uint32_t scope_id() const { return scope_id_; }
  // 169.254.0.0/16, fe80::/10, or a multicast group of link-local scope (ffx2::/16).
  bool is_link_local() const;
  // 0.0.0.0 or ::, the address of nobody: what an echo that nothing answered carries.
  bool is_unspecified() const;

  friend auto operator<=>(const IpAddress&, const IpAddress&) = default;
  friend bool operator==(const IpAddress&, const IpAddress&) = default;

 private:
  Bytes bytes_{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0};
  uint32_t scope_id_ = 0;
};

// The host's network interfaces by name and by index, for zones such as "%eth0". Tests pass a
// fixed table of their own, so nothing depends on this machine's interfaces.
class InterfaceNames {
 public:
  virtual ~InterfaceNames() = default;
  // The index of the interface of that name; 0 when there is none.
  virtual uint32_t IndexOf(std::string_view name) const = 0;
  // The name of the interface of that index; empty when there is none.
  virtual std::string NameOf(uint32_t index) const = 0;
};

// The running system's interfaces (if_nametoindex, if_indextoname).
const InterfaceNames& SystemInterfaces();

enum class IpParseError {
  kNone,
  kMalformed,         // not an address at all
  kZoneNotLinkLocal,  // "%zone" on an address that is not IPv6 link-local
  kUnknownInterface,  // the zone names no interface of this host
};

struct IpParseResult {
  IpAddress address;  // meaningful when error is kNone
  IpParseError error = IpParseError::kNone;
  bool ok() const { return error == IpParseError::kNone; }
};

// An address as a user types it or a file lists it:
// - IPv4 in exactly the forms of inet_addr: one to four parts, each decimal, octal (leading 0)
//   or hex (0x), the last one filling the remaining bytes, and anything after a blank ignored;
// - IPv6 (RFC 4291 text, with an IPv4 tail such as ::ffff:192.0.2.1 or 64:ff9b::192.0.2.1),
//   optionally in brackets, optionally with a zone: an interface name ("%eth0") or index ("%3"),
//   accepted on a link-local address only, and optionally followed by blanks (the list's
//   address cells end with one, as IPv4 may).
// Works on the bytes of the view alone; an embedded NUL makes the text malformed.
IpParseResult ParseIpAddress(std::string_view text,
                             const InterfaceNames& interfaces = SystemInterfaces());

// Canonical text (RFC 5952): IPv4 as a dotted quad; IPv6 in lower-case hex without leading
// zeros, the longest run of two or more zero groups (the first of equal runs) as "::", and a
// zone as "%name" (the interface's name where it has one, else its index).
std::string FormatIpAddress(const IpAddress& address,
                            const InterfaceNames& interfaces = SystemInterfaces());

// The name a reverse (PTR) lookup asks for: "4.3.2.1.in-addr.arpa" for 1.2.3.4, the 32 nibbles
// in reverse under "ip6.arpa" for IPv6. The zone plays no part.
std::string ReverseLookupName(const IpAddress& address);

}  // namespace zl
