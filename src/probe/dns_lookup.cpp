#include "probe/dns_lookup.h"

#include "platform/status_code.h"
#include "probe/result_row.h"

namespace zl {

uint32_t DnsLookupCommand(MainWindowPort& window, const Resolver& resolver, PollState& poll,
                          const std::function<void()>& stop_polling, const std::string& host) {
  if (poll.On()) stop_polling();
  std::string name;
  uint32_t address = resolver.InetAddr(host);
  if (address != kInaddrNone) {
    if (!resolver.GetHostByAddr(address, &name)) return kStDnsLookupFailed;
  } else {
    HostLookup lookup;
    if (!resolver.GetHostByName(host, &lookup) || lookup.addresses.empty())
      return kStDnsLookupFailed;
    name = lookup.official_name;
    address = lookup.addresses.front();
  }
  window.List().DeleteAllRows();
  AddResultRow(window.List(), name + " \t" + InetNtoa(address) + " ", kNoImage);
  return 0;
}

}  // namespace zl
