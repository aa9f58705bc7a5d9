// The network services the probes use, bundled so tests can swap in fakes.
#pragma once

#include "platform/echo_service.h"
#include "platform/resolver.h"

namespace zl {

struct NetServices {
  const Resolver* resolver;
  EchoService* echo;
};

// The real services of this machine.
NetServices SystemNetServices();

}  // namespace zl
