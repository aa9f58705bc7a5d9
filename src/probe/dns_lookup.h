// The DNS lookup command: a name to its address, or an address to its name, as the only row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/poll_state.h"
#include "core/window_port.h"
#include "platform/resolver.h"

namespace zl {

// Returns 0 on success, 11021 when the lookup failed, or the status of an IPv6 zone that cannot
// be (the list is then left as it was). A name's address is the one `family` picks.
// stop_polling is called first when polling runs.
uint32_t DnsLookupCommand(MainWindowPort& window, const Resolver& resolver, PollState& poll,
                          const std::function<void()>& stop_polling, const std::string& host,
                          AddressFamily family = AddressFamily::kPreferV4);

}  // namespace zl
