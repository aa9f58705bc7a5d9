// The Linux resolver's parsing and error numbering; name service lookups are left to the lab,
// where the test owns the name server.
#include "platform/linux_resolver.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include "platform/socket_error.h"

namespace zl {
namespace {

// An address is probed as it is written, in its own family and without a lookup; a zone that
// cannot be is said so, not looked up as a name.
TEST(LinuxResolverTest, ResolveHostReadsAddressesAsWritten) {
  struct Case {
    const char* text;
    ResolveFailure failure;
    const char* address;  // canonical text, for kNone
  } cases[] = {
      {"192.0.2.7", ResolveFailure::kNone, "192.0.2.7"},
      {"192.0.2.7 x", ResolveFailure::kNone, "192.0.2.7"},
      {"0x7f.1", ResolveFailure::kNone, "127.0.0.1"},
      {"2001:DB8::7", ResolveFailure::kNone, "2001:db8::7"},
      {"[2001:db8::7] ", ResolveFailure::kNone, "2001:db8::7"},
      {"::ffff:192.0.2.7", ResolveFailure::kNone, "192.0.2.7"},
      {"fe80::1%lo", ResolveFailure::kNone, "fe80::1%lo"},
      {"fe80::1%1", ResolveFailure::kNone, "fe80::1%lo"},
      {"2001:db8::7%lo", ResolveFailure::kZoneNotLinkLocal, nullptr},
      {"fe80::1%no-such-if9", ResolveFailure::kUnknownInterface, nullptr},
  };
  LinuxResolver resolver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IpAddress address;
    for (AddressFamily family : {AddressFamily::kPreferV4, AddressFamily::kOnlyV6}) {
      EXPECT_EQ(ResolveHost(resolver, c.text, family, &address), c.failure);
      if (c.address != nullptr) {
        EXPECT_EQ(AddressText(address), c.address);
      }
    }
  }
}

TEST(LinuxResolverTest, LookupErrorsUseSocketLibraryNumbers) {
  EXPECT_EQ(SocketErrorFromEai(0), 0);
  EXPECT_EQ(SocketErrorFromEai(EAI_NONAME), kWsaHostNotFound);
  EXPECT_EQ(SocketErrorFromEai(EAI_AGAIN), 11002);
  EXPECT_EQ(SocketErrorFromEai(EAI_NODATA), 11004);
  EXPECT_EQ(SocketErrorFromEai(EAI_FAIL), 11003);
}

// The C calls stop at a NUL, so a text with one would name the host before it: no such text is
// an address or a name.
TEST(LinuxResolverTest, ATextWithANulIsNoAddressAndNoName) {
  LinuxResolver resolver;
  for (const std::string& text :
       {std::string("192.0.2.7\0", 10), std::string("192.0.2.7\0.1", 12), std::string("\0", 1)}) {
    EXPECT_FALSE(ParseHostAddress(text).ok()) << text.size();
  }
  HostLookup lookup;
  SetLastSocketError(0);
  EXPECT_FALSE(resolver.GetHostByName(std::string("localhost\0.invalid", 18), &lookup));
  EXPECT_EQ(LastSocketError(), kWsaHostNotFound);
}

TEST(LinuxResolverTest, LocalhostFromTheHostsFile) {
  LinuxResolver resolver;
  HostLookup lookup;
  ASSERT_TRUE(resolver.GetHostByName("localhost", &lookup));
  ASSERT_FALSE(lookup.addresses.empty());
  IpAddress address;
  ASSERT_TRUE(PickAddress(lookup.addresses, AddressFamily::kPreferV4, &address));
  EXPECT_EQ(address, IpAddress::FromV4(htonl(0x7F000001)));
  EXPECT_FALSE(lookup.official_name.empty());
}

}  // namespace
}  // namespace zl
