// The network services the probes use, bundled so tests can swap in fakes.
#pragma once

#include <atomic>

#include "platform/echo_service.h"
#include "platform/resolver.h"

namespace zl {

struct NetServices {
  const Resolver* resolver;
  EchoService* echo;
  // Which family a name with addresses of both is probed over; the settings may change it while
  // probes run. None: IPv4 first.
  const std::atomic<AddressFamily>* family = nullptr;

  AddressFamily Family() const {
    return family != nullptr ? family->load(std::memory_order_relaxed) : AddressFamily::kPreferV4;
  }
};

// The real services of this machine.
NetServices SystemNetServices();

}  // namespace zl
