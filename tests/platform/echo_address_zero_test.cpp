// Address 0 is no destination. Linux would deliver an echo sent there to this machine, so
// "0", "0.0.0.0" or "::" would ping the local host and report success from 127.0.0.1; the echo
// service answers it as an unreachable host instead, without sending anything.
#include <gtest/gtest.h>

#include "platform/linux_echo_service.h"
#include "platform/linux_resolver.h"
#include "platform/status_code.h"
#include "support/lab_need.h"

namespace zl {
namespace {

TEST(EchoAddressZeroTest, FailsAsAnUnreachableHost) {
  LinuxEchoService service;
  std::unique_ptr<EchoHandle> handle = service.Open();
  ZL_LAB_NEED(handle != nullptr, "no ICMP socket allowed here");
  LinuxResolver resolver;
  for (const char* host : {"0", "0.0.0.0", "0.0", "0x0", "::", "[::]"}) {
    SCOPED_TRACE(host);
    IpAddress destination = IpAddress::FromV4(0xFFFFFFFFu);
    ASSERT_TRUE(ResolveDestination(resolver, host, &destination));
    ASSERT_TRUE(destination.is_unspecified());
    EchoOptions options;
    options.destination = destination;
    options.timeout_ms = 1000;
    EchoReply reply;
    EXPECT_EQ(handle->SendEcho(options, &reply), 0);
    EXPECT_EQ(reply.status, kIpDestHostUnreachable);
    EXPECT_TRUE(reply.address.is_unspecified());
    EXPECT_EQ(reply.rtt_ms, 0u);
  }
}

}  // namespace
}  // namespace zl
