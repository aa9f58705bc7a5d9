// Address text in and out: every form a user may type or a file may list, the error each bad
// form gives, and the canonical text (RFC 5952) that the list, the report and the history show.
#include "platform/ip_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

namespace zl {
namespace {

using namespace std::literals;

// A host with lo, eth0, wlan0 and an interface called "7" (Linux allows the name).
class FakeInterfaces : public InterfaceNames {
 public:
  // Scans by value, because the map is keyed by index. The 0 for an unlisted name cannot be
  // mistaken for an interface, since no entry has index 0.
  uint32_t IndexOf(std::string_view name) const override {
    for (const auto& [index, n] : names_) {
      if (n == name) return index;
    }
    return 0;
  }
  // An unlisted index gives an empty name, and that is the case in which the formatter has to fall
  // back to the number: index 42 is shown as "%42".
  std::string NameOf(uint32_t index) const override {
    auto it = names_.find(index);
    return it == names_.end() ? std::string() : it->second;
  }

 private:
  // Index 9 is named "7" while no interface has index 7, so "%7" resolves only if names are tried.
  // No interface is named "2", so "%2" resolves only if the zone is also read as an index. Adding
  // an entry with index 4 or 42 would break cases that need those to be unknown.
  std::map<uint32_t, std::string> names_{{1, "lo"}, {2, "eth0"}, {3, "wlan0"}, {9, "7"}};
};

const FakeInterfaces kInterfaces;

constexpr IpParseError kOk = IpParseError::kNone;
constexpr IpParseError kMalformed = IpParseError::kMalformed;
// This error outranks an unknown interface: "2001:db8::1%nosuch" fails on both counts and must
// report the address's scope.
constexpr IpParseError kZone = IpParseError::kZoneNotLinkLocal;
// The row with zone 4294967298 is 2^32 + 2. An index cut to 32 bits would become 2 and wrongly
// find eth0.
constexpr IpParseError kNoSuchInterface = IpParseError::kUnknownInterface;

// The text is a string_view so that a row can carry a NUL. Such rows need the sv suffix, as a
// plain literal would be measured only up to its first NUL.
struct TextCase {
  std::string_view text;
  IpParseError error;
  // Rows that expect an error leave this empty, and the loop moves on before comparing it.
  std::string_view canonical;  // for kOk
};

// In the short IPv4 forms the last number fills all the bytes that remain: in "192.0.513", 513 is
// 0x0201 and gives 2.1. Likewise "1.16777215" is the largest value three bytes hold, and one more
// is malformed. A leading 0 means octal, so "0300" is 192 while "08" has no valid digit after the
// 0.
const TextCase kTextCases[] = {
    // IPv4 in inet_addr's forms, trailing text after a blank ignored as it always was.
    {"192.0.2.1", kOk, "192.0.2.1"},
    {"192.0.2.1 ", kOk, "192.0.2.1"},
    {"192.0.2.1\tand more", kOk, "192.0.2.1"},
    {"0xC0.0.2.1", kOk, "192.0.2.1"},
    {"0300.0.2.01", kOk, "192.0.2.1"},
    {"192.0.513", kOk, "192.0.2.1"},
    {"192.513", kOk, "192.0.2.1"},
    {"3221225985", kOk, "192.0.2.1"},
    {"1.16777215", kOk, "1.255.255.255"},
    {"192.0.2", kOk, "192.0.0.2"},
    {"0", kOk, "0.0.0.0"},
    {"255.255.255.255", kOk, "255.255.255.255"},
    {"", kMalformed, ""},
    {" 192.0.2.1", kMalformed, ""},
    {"192.0.2.256", kMalformed, ""},
    {"192.0.2.1.", kMalformed, ""},
    {"192.0.2.1.5", kMalformed, ""},
    {"192..2.1", kMalformed, ""},
    {"192.0.2.1x", kMalformed, ""},
    {"1.16777216", kMalformed, ""},
    {"4294967296", kMalformed, ""},
    {"99999999999999999999999", kMalformed, ""},
    {"08", kMalformed, ""},
    {"0x", kMalformed, ""},
    {"0x.1", kMalformed, ""},
    {"-1", kMalformed, ""},
    {"+1", kMalformed, ""},
    {"192.0.2.1\0"sv, kMalformed, ""},
    {"192.0.2.1%eth0", kMalformed, ""},
    {"[192.0.2.1]", kMalformed, ""},
    // IPv6, and the examples of RFC 5952 (sections 2 and 4) with their one canonical text.
    {"::", kOk, "::"},
    {"::1", kOk, "::1"},
    {"1::", kOk, "1::"},
    {"0:0:0:0:0:0:0:1", kOk, "::1"},
    {"1:0:0:0:0:0:0:0", kOk, "1::"},
    {"1:0:1:0:1:0:1:0", kOk, "1:0:1:0:1:0:1:0"},
    {"2001:0db8::0001", kOk, "2001:db8::1"},
    {"2001:db8:0:0:0::1", kOk, "2001:db8::1"},
    {"2001:db8:0:0::1", kOk, "2001:db8::1"},
    {"2001:db8:0::1", kOk, "2001:db8::1"},
    {"2001:DB8::1", kOk, "2001:db8::1"},
    {"2001:db8:0:0:0:0:2:1", kOk, "2001:db8::2:1"},
    {"2001:db8:0:1:1:1:1:1", kOk, "2001:db8:0:1:1:1:1:1"},
    {"2001:0:0:1:0:0:0:1", kOk, "2001:0:0:1::1"},
    {"2001:db8:0:0:1:0:0:1", kOk, "2001:db8::1:0:0:1"},
    {"2001:0db8:0:0:1:0:0:1", kOk, "2001:db8::1:0:0:1"},
    {"2001:db8::0:1:0:0:1", kOk, "2001:db8::1:0:0:1"},
    {"2001:db8:0000:0:1::1", kOk, "2001:db8::1:0:0:1"},
    {"2001:DB8:0:0:1::1", kOk, "2001:db8::1:0:0:1"},
    {"2001:db8:aaaa:bbbb:cccc:dddd:eeee:0001", kOk, "2001:db8:aaaa:bbbb:cccc:dddd:eeee:1"},
    {"2001:db8:aaaa:bbbb:cccc:dddd:eeee:01", kOk, "2001:db8:aaaa:bbbb:cccc:dddd:eeee:1"},
    {"2001:db8:aaaa:bbbb:cccc:dddd::1", kOk, "2001:db8:aaaa:bbbb:cccc:dddd:0:1"},
    {"2001:db8:0:0:aaaa::1", kOk, "2001:db8::aaaa:0:0:1"},
    {"2001:db8:AaAa:bbbb:cccc:dddd:eeee:AAAA", kOk, "2001:db8:aaaa:bbbb:cccc:dddd:eeee:aaaa"},
    {"[2001:db8::1]", kOk, "2001:db8::1"},
    // IPv4 tails; a mapped address is the IPv4 address, the other tails stay IPv6.
    {"::ffff:192.0.2.1", kOk, "192.0.2.1"},
    {"::FFFF:c000:0201", kOk, "192.0.2.1"},
    {"0:0:0:0:0:ffff:192.0.2.1", kOk, "192.0.2.1"},
    {"[::ffff:192.0.2.1]", kOk, "192.0.2.1"},
    {"64:ff9b::192.0.2.1", kOk, "64:ff9b::c000:201"},
    {"::192.0.2.1", kOk, "::c000:201"},
    {"1:2:3:4:5:6:192.0.2.1", kOk, "1:2:3:4:5:6:c000:201"},
    {"::ffff:0:192.0.2.1", kOk, "::ffff:0:c000:201"},
    {":", kMalformed, ""},
    {":::", kMalformed, ""},
    {"1:", kMalformed, ""},
    {":1", kMalformed, ""},
    {":1::", kMalformed, ""},
    {"1:::2", kMalformed, ""},
    {"1::2::3", kMalformed, ""},
    {"1:2:3:4:5:6:7", kMalformed, ""},
    {"1:2:3:4:5:6:7:8:9", kMalformed, ""},
    {"1:2:3:4:5:6:7::8", kMalformed, ""},
    {"1:2:3:4:5:6:7:8::", kMalformed, ""},
    {"12345::", kMalformed, ""},
    {"g::", kMalformed, ""},
    {"::1 ", kOk, "::1"},
    {"[::1]\t", kOk, "::1"},
    {"::1 x", kMalformed, ""},
    {"::ffff:192.0.2", kMalformed, ""},
    {"::ffff:192.0.2.01", kMalformed, ""},
    {"::ffff:192.0.2.256", kMalformed, ""},
    {"::ffff:0xc0.0.2.1", kMalformed, ""},
    {"::192.0.2.1:1", kMalformed, ""},
    {"1:2:3:4:5:6:7:192.0.2.1", kMalformed, ""},
    {"[::1", kMalformed, ""},
    {"::1]", kMalformed, ""},
    {"[]", kMalformed, ""},
    {"[::1]%eth0", kMalformed, ""},
    {"[[::1]]", kMalformed, ""},
    {"::1\0"sv, kMalformed, ""},
    // Zones: by name or index, on link-local addresses only.
    {"fe80::1", kOk, "fe80::1"},
    {"fe80::1%eth0", kOk, "fe80::1%eth0"},
    {"FE80::1%lo", kOk, "fe80::1%lo"},
    {"fe80::1%2", kOk, "fe80::1%eth0"},
    {"[fe80::1%wlan0]", kOk, "fe80::1%wlan0"},
    {"fe80::1%7", kOk, "fe80::1%7"},  // the interface called "7" (index 9)
    {"febf:ffff::1%eth0", kOk, "febf:ffff::1%eth0"},
    {"ff02::1%eth0", kOk, "ff02::1%eth0"},
    {"fe80::1%", kMalformed, ""},
    {"fe80::1%eth 0", kMalformed, ""},
    {"fe80::1%eth0%2", kMalformed, ""},
    {"fe80::1%eth0\0"sv, kMalformed, ""},
    {"2001:db8::1%", kMalformed, ""},
    {"2001:db8::1%eth0", kZone, ""},
    {"2001:db8::1%nosuch", kZone, ""},
    {"::1%lo", kZone, ""},
    {"fec0::1%eth0", kZone, ""},
    {"ff05::1%eth0", kZone, ""},
    {"::ffff:169.254.0.1%eth0", kZone, ""},
    {"fe80::1%nosuch", kNoSuchInterface, ""},
    {"fe80::1%4", kNoSuchInterface, ""},
    {"fe80::1%0", kNoSuchInterface, ""},
    {"fe80::1%4294967298", kNoSuchInterface, ""},
    {"fe80::1%averyveryverylongname", kNoSuchInterface, ""},
};

// Spells a NUL as a backslash and a zero, so that a failure in the row "::1\0" can be told from
// one in the row "::1".
std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '\0' ? std::string("\\0") : std::string(1, c);
  return out;
}

TEST(IpAddressTest, ParsesEachFormToItsCanonicalTextOrItsError) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE("text \"" + Printable(c.text) + "\"");
    const IpParseResult parsed = ParseIpAddress(c.text, kInterfaces);
    EXPECT_EQ(parsed.error, c.error);
    // A failed EXPECT does not end the iteration, so a text that was wrongly refused must be
    // skipped here before its address is formatted.
    if (c.error != kOk || !parsed.ok()) continue;
    const std::string canonical = FormatIpAddress(parsed.address, kInterfaces);
    EXPECT_EQ(canonical, c.canonical);
    // The canonical text is itself a form, of the same address.
    const IpParseResult again = ParseIpAddress(canonical, kInterfaces);
    EXPECT_TRUE(again.ok());
    // Equality covers the zone too: "fe80::1%2" is written as "%eth0", which must lead back to
    // index 2.
    EXPECT_EQ(again.address, parsed.address);
    EXPECT_EQ(FormatIpAddress(again.address, kInterfaces), canonical);
  }
}

// What the rest of Zephlink takes for an IPv4 address does not change: exactly the texts that
// inet_addr (glibc's inet_aton) reads, with the same value.
TEST(IpAddressTest, ReadsIpv4TextExactlyAsInetAddr) {
  for (const TextCase& c : kTextCases) {
    // IPv6 and bracketed or zoned texts are not inet_aton's concern, and a NUL would make c_str()
    // show it a shorter text than the parser gets. The sv suffix keeps the leading NUL in the
    // search set; without it the set would be empty and nothing would be skipped.
    if (c.text.find_first_of("\0:[%"sv) != std::string_view::npos) continue;
    SCOPED_TRACE("text \"" + std::string(c.text) + "\"");
    in_addr expected{};
    const bool aton = inet_aton(std::string(c.text).c_str(), &expected) != 0;
    const IpParseResult parsed = ParseIpAddress(c.text, kInterfaces);
    EXPECT_EQ(parsed.ok(), aton);
    if (aton && parsed.ok()) {
      EXPECT_TRUE(parsed.address.is_v4());
      // Both sides are in network byte order, so they compare without conversion.
      EXPECT_EQ(parsed.address.v4(), expected.s_addr);
    }
  }
}

TEST(IpAddressTest, KeepsIpv4InNetworkByteOrderAndZonesOnlyWhereTheyMeanSomething) {
  const uint32_t v4 = htonl(0xC0000201);  // 192.0.2.1
  const IpAddress a = IpAddress::FromV4(v4);
  EXPECT_TRUE(a.is_v4());
  EXPECT_EQ(a.v4(), v4);
  // A mapped address is stored as the IPv4 address itself, so both spellings compare equal.
  EXPECT_EQ(a, ParseIpAddress("::ffff:192.0.2.1", kInterfaces).address);
  EXPECT_EQ(IpAddress(), IpAddress::FromV4(0));

  // The bytes not listed are zero, so with the last one set to 1 this is fe80::1.
  IpAddress::Bytes link_local{0xfe, 0x80};
  link_local[15] = 1;
  IpAddress::Bytes global{0x20, 0x01, 0x0d, 0xb8};
  global[15] = 1;
  EXPECT_EQ(IpAddress::FromV6(link_local, 42).scope_id(), 42u);
  // The zone is dropped for a global address, so the same address cannot compare unequal to itself
  // because of a stray index.
  EXPECT_EQ(IpAddress::FromV6(global, 42).scope_id(), 0u);
  EXPECT_FALSE(IpAddress::FromV6(global).is_v4());
  EXPECT_EQ(IpAddress::FromV6(global).v4(), 0u);
  // Zones tell otherwise equal addresses apart; an interface without a name shows its index.
  EXPECT_NE(IpAddress::FromV6(link_local, 2), IpAddress::FromV6(link_local, 3));
  EXPECT_LT(IpAddress::FromV6(link_local, 2), IpAddress::FromV6(link_local, 3));
  EXPECT_EQ(FormatIpAddress(IpAddress::FromV6(link_local, 42), kInterfaces), "fe80::1%42");
  // Text with a bare index reads back only while the interface exists, so this one form does not
  // make the round trip.
  EXPECT_EQ(ParseIpAddress("fe80::1%42", kInterfaces).error, kNoSuchInterface);

  // The pairs sit on the edges of the ranges: febf is the last first group of fe80::/10 and fec0
  // the first beyond it. For multicast only the low digit of the second byte decides, so ff02 and
  // ff12 both count and ff05 does not.
  const struct {
    std::string_view text;
    bool link_local;
  } kLinkLocal[] = {{"169.254.1.1", true}, {"169.253.1.1", false}, {"fe80::1", true},
                    {"febf::1", true},     {"fec0::1", false},     {"ff02::1", true},
                    {"ff12::1", true},     {"ff05::1", false},     {"::1", false}};
  for (const auto& c : kLinkLocal) {
    EXPECT_EQ(ParseIpAddress(c.text, kInterfaces).address.is_link_local(), c.link_local) << c.text;
  }
}

// The system's table, on the one interface every Linux network namespace has.
TEST(IpAddressTest, FindsTheSystemsInterfacesByNameAndIndex) {
  const InterfaceNames& system = SystemInterfaces();
  const uint32_t lo = system.IndexOf("lo");
  // The lookup by index that follows means nothing with 0, so the test stops here.
  ASSERT_NE(lo, 0u);
  EXPECT_EQ(system.NameOf(lo), "lo");
  // Handing the text to a C function as it stands would end it at the NUL and find "lo"; the whole
  // view has to match.
  EXPECT_EQ(system.IndexOf("lo\0"sv), 0u);
  // A name that does not fit the system's name buffer must be refused, not cut to fit.
  EXPECT_EQ(system.IndexOf("a-name-longer-than-ifnamsiz"), 0u);
  EXPECT_EQ(system.IndexOf(""), 0u);
  EXPECT_EQ(system.NameOf(0), "");
}

// IPv4 reverses its four decimal bytes, IPv6 its 32 hex digits with the leading zeros written out:
// the group 567 becomes 7.6.5.0. A mapped address takes the IPv4 form, and a zone leaves no trace
// in the name.
TEST(IpAddressTest, NamesTheReverseLookup) {
  const struct {
    std::string_view text;
    std::string_view name;
  } kCases[] = {
      {"192.0.2.1", "1.2.0.192.in-addr.arpa"},
      {"::ffff:203.0.113.10", "10.113.0.203.in-addr.arpa"},
      // RFC 3596's example.
      {"4321:0:1:2:3:4:567:89ab",
       "b.a.9.8.7.6.5.0.4.0.0.0.3.0.0.0.2.0.0.0.1.0.0.0.0.0.0.0.1.2.3.4.ip6.arpa"},
      {"fe80::1%eth0", "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.e.f.ip6.arpa"},
  };
  for (const auto& c : kCases) {
    const IpParseResult parsed = ParseIpAddress(c.text, kInterfaces);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(ReverseLookupName(parsed.address), c.name);
  }
}

}  // namespace
}  // namespace zl
