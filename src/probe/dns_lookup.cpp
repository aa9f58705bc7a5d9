/*
 * Turns a host text into a single list row, by reverse lookup when the text parses as an address
 * and by forward lookup otherwise. The failure returns all come before the list is cleared.
 */
#include "probe/dns_lookup.h"

#include "platform/status_code.h"
#include "probe/result_row.h"

namespace zl {

uint32_t DnsLookupCommand(MainWindowPort& window, const Resolver& resolver, PollState& poll,
                          const std::function<void()>& stop_polling, const std::string& host,
                          AddressFamily family) {
  if (poll.On()) stop_polling();
  std::string name;
  const IpParseResult parsed = ParseHostAddress(host);
  IpAddress address = parsed.address;
  // Zone errors leave with their own status here, because below this point a text that did not
  // parse is looked up as a name.
  if (parsed.error == IpParseError::kZoneNotLinkLocal) return kStZoneNotLinkLocal;
  if (parsed.error == IpParseError::kUnknownInterface) return kStUnknownInterface;
  if (parsed.ok()) {
    if (!resolver.GetHostByAddr(address, &name)) return kStDnsLookupFailed;
  } else {
    HostLookup lookup;
    if (!resolver.GetHostByName(host, &lookup) || !PickAddress(lookup.addresses, family, &address))
      return kStDnsLookupFailed;
    name = lookup.official_name;
  }
  window.List().DeleteAllRows();
  ListedRow row;
  row.host_name = PrintableName(name);
  row.address = AddressText(address);
  window.List().AppendRow(row);
  return 0;
}

}  // namespace zl
