// What Zephlink asks a WHOIS server: the registered domain of a host (its last two labels) and
// the one query line that carries it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/resolver.h"

namespace zl {

// The query line travels in a 260-byte buffer like every host name of the program: "WHOIS ",
// the domain, CR LF and a terminator, so a domain may be at most 251 characters long.
inline constexpr size_t kWhoisQueryLineSize = 260;
inline constexpr size_t kWhoisMaxDomainLength = kWhoisQueryLineSize - 9;

// The last two labels of a name ("a.b.example.com" -> "example.com"); a name with a single dot
// is its own domain; nullopt for a name without any dot.
std::optional<std::string> DomainOfName(std::string_view name);

// The domain to ask about for a host typed by the user. A dotted IPv4 address is first turned
// into its official name by a reverse lookup. False when the lookup fails (last socket error as
// the resolver left it) or when the name has no dot (last socket error untouched); no WHOIS
// traffic happens in either case.
bool WhoisDomain(const Resolver& resolver, const std::string& host, std::string* domain);

// Why a domain cannot be asked about, as a socket library error number, or 0 when it can: too
// long for the query buffer (kWsaNameTooLong), or holding a control character that would let
// it end the query line early or smuggle a second one (kWsaInvalidArgument). Refusing is safer
// than cutting: a cut domain would ask the server about some other registration.
int WhoisDomainRefusal(std::string_view domain);

// "WHOIS <domain>\r\n", or nullopt when the domain is refused (WhoisDomainRefusal).
std::optional<std::string> WhoisQueryLine(std::string_view domain);

}  // namespace zl
