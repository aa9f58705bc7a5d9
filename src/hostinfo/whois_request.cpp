/*
 * Reduces a host to the domain to ask about, then checks that domain and wraps it into the query
 * line.
 */
#include "hostinfo/whois_request.h"

#include "hostinfo/whois_client.h"

namespace zl {

std::optional<std::string> DomainOfName(std::string_view name) {
  const size_t last_dot = name.rfind('.');
  if (last_dot == std::string_view::npos) return std::nullopt;
  // For ".com", last_dot - 1 would wrap round to npos and the second search would find the same
  // dot again.
  if (last_dot == 0) return std::string(name);
  const size_t earlier_dot = name.rfind('.', last_dot - 1);
  if (earlier_dot == std::string_view::npos) return std::string(name);
  // In "a.b.example.com" the dots found are at 11 and 3, so the copy starts at 4.
  return std::string(name.substr(earlier_dot + 1));
}

bool WhoisDomain(const Resolver& resolver, const std::string& host, std::string* domain) {
  std::string name = host;
  const IpParseResult address = ParseHostAddress(host);
  if (address.ok() && !resolver.GetHostByAddr(address.address, &name)) return false;
  std::optional<std::string> found = DomainOfName(name);
  if (!found) return false;
  *domain = std::move(*found);
  return true;
}

int WhoisDomainRefusal(std::string_view domain) {
  if (domain.size() > kWhoisMaxDomainLength) return kWsaNameTooLong;
  for (char c : domain) {
    // Where char is signed, bytes from 0x80 up would be negative and be refused as control
    // characters.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return kWsaInvalidArgument;
  }
  return 0;
}

std::optional<std::string> WhoisQueryLine(std::string_view domain) {
  if (WhoisDomainRefusal(domain) != 0) return std::nullopt;
  std::string line = "WHOIS ";
  line.append(domain);
  line.append("\r\n");
  return line;
}

}  // namespace zl
