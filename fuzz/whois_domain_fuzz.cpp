// The WHOIS domain rule and query line: which domain a host text (or the reverse name of an
// address) gives, and that the one line sent carries nothing but "WHOIS ", the domain and CR LF.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "hostinfo/whois_client.h"
#include "hostinfo/whois_request.h"
#include "platform/resolver.h"

namespace {

// A reverse lookup that answers with the fuzzer's name.
class ScriptedResolver : public zl::Resolver {
 public:
  explicit ScriptedResolver(std::string reverse_name) : reverse_name_(std::move(reverse_name)) {}
  bool GetHostByName(const std::string&, zl::HostLookup*) const override { return false; }
  bool GetHostByAddr(const zl::IpAddress&, std::string* name) const override {
    if (reverse_name_.empty()) return false;
    *name = reverse_name_;
    return true;
  }

 private:
  std::string reverse_name_;
};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string host = input.ConsumeRandomLengthString(300);
  const std::string reverse_name = input.ConsumeRemainingBytesAsString();
  const ScriptedResolver resolver(reverse_name);

  const bool is_address = zl::ParseHostAddress(host).ok();
  if (host.find('\0') != std::string::npos) ZL_FUZZ_CHECK(!is_address);
  const std::string name = is_address ? reverse_name : host;

  std::string domain;
  if (!zl::WhoisDomain(resolver, host, &domain)) {
    ZL_FUZZ_CHECK(name.find('.') == std::string::npos);
    return 0;
  }
  // The last two labels: a tail of the name with exactly one dot in it.
  ZL_FUZZ_CHECK(EndsWith(name, domain));
  ZL_FUZZ_CHECK(std::count(domain.begin(), domain.end(), '.') == 1);
  ZL_FUZZ_CHECK(zl::DomainOfName(name) == domain);

  const int refusal = zl::WhoisDomainRefusal(domain);
  const std::optional<std::string> line = zl::WhoisQueryLine(domain);
  ZL_FUZZ_CHECK(line.has_value() == (refusal == 0));
  if (!line) {
    ZL_FUZZ_CHECK(refusal == zl::kWsaNameTooLong || refusal == zl::kWsaInvalidArgument);
    return 0;
  }
  ZL_FUZZ_CHECK(*line == "WHOIS " + domain + "\r\n");
  ZL_FUZZ_CHECK(line->size() < zl::kWhoisQueryLineSize);
  for (size_t i = 0; i + 2 < line->size(); ++i) {
    const unsigned char c = static_cast<unsigned char>((*line)[i]);
    ZL_FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  }
  return 0;
}
