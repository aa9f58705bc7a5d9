// The Linux resolver's parsing and error numbering; name service lookups are left to the lab,
// where the test owns the name server.
#include "platform/linux_resolver.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include "platform/socket_error.h"

namespace zl {
namespace {

TEST(LinuxResolverTest, InetAddrHasTheSocketLibraryForms) {
  struct Case {
    const char* text;
    uint32_t address;  // host byte order, for reading
  } cases[] = {
      {"192.0.2.7", 0xC0000207},
      {"192.0.2.7 ", 0xC0000207},
      {"192.0.2.7\t", 0xC0000207},
      {"192.0.2.7 x", 0xC0000207},
      {"127.1", 0x7F000001},
      {"0x7f.1", 0x7F000001},
      {"010.0.0.1", 0x08000001},
      {"192.0.2.7x", kInaddrNone},
      {" 192.0.2.7", kInaddrNone},
      {"", kInaddrNone},
      {"192.0.2.256", kInaddrNone},
      {"255.255.255.255", kInaddrNone},  // the all-ones address is no address here
      {"host.example", kInaddrNone},
  };
  LinuxResolver resolver;
  for (const Case& c : cases) {
    EXPECT_EQ(ntohl(resolver.InetAddr(c.text)), c.address) << "[" << c.text << "]";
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
    EXPECT_EQ(resolver.InetAddr(text), kInaddrNone) << text.size();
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
  EXPECT_EQ(lookup.addresses.front(), htonl(0x7F000001));
  EXPECT_FALSE(lookup.official_name.empty());
}

}  // namespace
}  // namespace zl
