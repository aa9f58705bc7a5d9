// Address text as typed or listed: whatever parses formats to canonical text that parses back to
// the same address and formats the same; IPv4 text reads exactly as inet_addr reads it.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/ip_address.h"

namespace {

// Fixed interfaces, so a run does not depend on the machine's: lo, eth0, and one called "7".
class FuzzInterfaces : public zl::InterfaceNames {
 public:
  uint32_t IndexOf(std::string_view name) const override {
    if (name == "lo") return 1;
    if (name == "eth0") return 2;
    if (name == "7") return 9;
    return 0;
  }
  std::string NameOf(uint32_t index) const override {
    switch (index) {
      case 1:
        return "lo";
      case 2:
        return "eth0";
      case 9:
        return "7";
      default:
        return {};
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzInterfaces interfaces;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zl::IpParseResult parsed = zl::ParseIpAddress(text, interfaces);

  if (text.find('\0') == std::string_view::npos) {
    in_addr aton{};
    if (inet_aton(std::string(text).c_str(), &aton) != 0) {
      ZL_FUZZ_CHECK(parsed.ok() && parsed.address.is_v4() && parsed.address.v4() == aton.s_addr);
    } else if (text.find_first_of(":[") == std::string_view::npos) {
      ZL_FUZZ_CHECK(!parsed.ok());
    }
  }
  if (!parsed.ok()) return 0;

  const std::string canonical = zl::FormatIpAddress(parsed.address, interfaces);
  const zl::IpParseResult again = zl::ParseIpAddress(canonical, interfaces);
  ZL_FUZZ_CHECK(again.ok());
  ZL_FUZZ_CHECK(again.address == parsed.address);
  ZL_FUZZ_CHECK(zl::FormatIpAddress(again.address, interfaces) == canonical);
  ZL_FUZZ_CHECK(canonical.size() <= 45 + 1 + 15);  // longest IPv6 text, '%', a zone name

  const std::string reverse = zl::ReverseLookupName(parsed.address);
  ZL_FUZZ_CHECK(parsed.address.is_v4() ? reverse.size() <= 29 : reverse.size() == 72);
  return 0;
}
