/*
 * Checks how the IPv6 preference is read from profile text, turned into an address family for
 * connecting, and saved back into a file that holds other sections. Everything runs on ProfileFile
 * objects in memory.
 */
#include "settings/network_settings.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

// Section and key match in any letter case and quotes around the value are dropped, but the value
// must then be exactly 1: "01" and "yes" leave the preference off. Of two [Network] sections the
// first one counts.
TEST(NetworkSettingsTest, ReadsItsOwnSectionAndTakesOnlyOneOrZero) {
  const struct {
    const char* ini;
    bool prefer_ipv6;
  } cases[] = {
      {"", false},
      {"[Network]\r\n", false},
      {"[Network]\r\nPreferIPv6=0\r\n", false},
      {"[Network]\r\nPreferIPv6=1\r\n", true},
      {"[network]\r\npreferipv6 = \"1\"\r\n", true},
      {"[Network]\r\nPreferIPv6=yes\r\n", false},
      {"[Network]\r\nPreferIPv6=true\r\n", false},
      {"[Network]\r\nPreferIPv6=2\r\n", false},
      {"[Network]\r\nPreferIPv6=01\r\n", false},
      {"[Network]\r\nPreferIPv6=\r\n", false},
      // Only our own section counts, not a key of the same name among the old ones.
      {"[Options]\r\nPreferIPv6=1\r\n", false},
      {"[Network]\r\nPreferIPv6=1\r\n[Network]\r\nPreferIPv6=0\r\n", true},
  };
  for (const auto& c : cases) {
    const NetworkSettings settings = LoadNetworkSettings(ProfileFile::Parse(c.ini));
    EXPECT_EQ(settings.prefer_ipv6, c.prefer_ipv6) << c.ini;
    EXPECT_EQ(PreferredFamily(settings),
              c.prefer_ipv6 ? AddressFamily::kPreferV6 : AddressFamily::kPreferV4)
        << c.ini;
  }
}

TEST(NetworkSettingsTest, ASaveKeepsEveryOtherLineAndReadsBack) {
  ProfileFile file =
      ProfileFile::Parse("[Options]\r\nTimeout=1000\r\n; a remark\r\n[Record]\r\nEnabled=0\r\n");
  // The file has no [Network] section yet, so this save adds one at the end.
  SaveNetworkSettings(file, NetworkSettings{true});
  EXPECT_EQ(file.Text(),
            "[Options]\r\nTimeout=1000\r\n; a remark\r\n[Record]\r\nEnabled=0\r\n"
            "[Network]\r\nPreferIPv6=1\r\n");
  EXPECT_EQ(LoadNetworkSettings(file), NetworkSettings{true});
  // The second save changes the value in place and writes the 0 out, although a missing key would
  // read the same.
  SaveNetworkSettings(file, NetworkSettings{false});
  EXPECT_EQ(file.Text(),
            "[Options]\r\nTimeout=1000\r\n; a remark\r\n[Record]\r\nEnabled=0\r\n"
            "[Network]\r\nPreferIPv6=0\r\n");
  EXPECT_EQ(LoadNetworkSettings(file), NetworkSettings{false});
}

}  // namespace
}  // namespace zl
