// How the report names the player's computer: the source address towards the server and its
// name, with the fall-backs when the name cannot be found.
#include "linktest/local_host.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace zl {
namespace {

using test::Ip;

TEST(LocalHostTest, NamesTheSourceAddressByTheBestNameFound) {
  struct Case {
    const char* case_name;
    bool reverse;          // the source address has a reverse name
    const char* own_name;  // gethostname
    bool own_resolves;     // the own name has a canonical name
    const char* expected;
  } cases[] = {
      {"reverse name", true, "pc-7", true, "pc-7.home.example.org"},
      {"own canonical name", false, "pc-7", true, "pc-7.lan.example.net"},
      {"own name as it is", false, "pc-7", false, "pc-7"},
      {"no name at all", false, "", false, "192.0.2.77"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.case_name);
    test::FakeResolver resolver;
    if (c.reverse) resolver.AddReverse("192.0.2.77", "pc-7.home.example.org");
    if (c.own_resolves) resolver.AddHost("pc-7", "pc-7.lan.example.net", {"127.0.1.1"});
    IpAddress asked;
    LocalHostSources sources;
    sources.source_address = [&](const IpAddress& destination, IpAddress* source) {
      asked = destination;
      *source = Ip("192.0.2.77");
      return true;
    };
    sources.host_name = [&] { return std::string(c.own_name); };
    std::optional<LocalHost> local = FindLocalHost(resolver, Ip("203.0.113.9"), sources);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->name, c.expected);
    EXPECT_EQ(local->address, Ip("192.0.2.77"));
    EXPECT_EQ(asked, Ip("203.0.113.9"));
  }
}

TEST(LocalHostTest, NoSourceAddressNoLocalHost) {
  test::FakeResolver resolver;
  LocalHostSources sources;
  sources.source_address = [](const IpAddress&, IpAddress*) { return false; };
  EXPECT_FALSE(FindLocalHost(resolver, Ip("203.0.113.9"), sources).has_value());
}

// The kernel's choice, asked without sending anything: towards this host itself it is loopback,
// in either family; "any" (of either) and the broadcast-like "none" are no destination.
TEST(LocalHostTest, SourceAddressComesFromTheRoutingTable) {
  IpAddress source;
  ASSERT_TRUE(SourceAddressFor(Ip("127.0.0.1"), &source));
  EXPECT_EQ(source, Ip("127.0.0.1"));
  ASSERT_TRUE(SourceAddressFor(Ip("127.3.4.5"), &source));
  EXPECT_EQ(source, Ip("127.0.0.1"));
  ASSERT_TRUE(SourceAddressFor(Ip("::1"), &source));
  EXPECT_EQ(source, Ip("::1"));
  EXPECT_FALSE(SourceAddressFor(Ip("0.0.0.0"), &source));
  EXPECT_FALSE(SourceAddressFor(Ip("::"), &source));
  EXPECT_FALSE(SourceAddressFor(Ip("255.255.255.255"), &source));
  EXPECT_FALSE(LocalHostName().empty());
}

}  // namespace
}  // namespace zl
