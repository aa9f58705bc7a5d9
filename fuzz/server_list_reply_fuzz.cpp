// The list service's reply turned into SERVER.CFG: whatever the service sends, the file holds
// one section of entries keyed 0, 1, ... without gaps, each naming a server as
// "name (host),offset" with no control character, and reads back as those entries.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/endpoints.h"
#include "core/host_combo.h"
#include "core/memory_host_combo.h"
#include "fuzz_check.h"
#include "platform/profile_file.h"
#include "platform/utf8_text.h"
#include "serverlist/server_file.h"
#include "serverlist/server_list_entry.h"

namespace {

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const std::string suffix = zl::kOperatorDomainSuffix;

  for (const std::string& line : zl::SplitReplyLines(reply)) {
    ZL_FUZZ_CHECK(!line.empty() && line.find('\r') == std::string::npos);
    ZL_FUZZ_CHECK(line.find('\0') == std::string::npos);
    zl::ServerListEntry entry;
    const bool is_entry = zl::ParseServerLine(line, &entry);
    ZL_FUZZ_CHECK(is_entry == (line.find(':') != std::string::npos));
    ZL_FUZZ_CHECK(entry.name.size() <= zl::kServerNameMax);
  }

  const zl::ServerFileText file = zl::BuildServerFileText(reply, suffix);
  ZL_FUZZ_CHECK(file.contents.rfind("[GameServers]\r\n", 0) == 0);
  size_t lines = 0;
  for (size_t at = file.contents.find('\n'); at != std::string::npos;
       at = file.contents.find('\n', at + 1)) {
    ZL_FUZZ_CHECK(file.contents[at - 1] == '\r');
    ++lines;
  }
  ZL_FUZZ_CHECK(lines == static_cast<size_t>(file.entries) + 1);

  const zl::ProfileFile parsed = zl::ProfileFile::Parse(file.contents);
  std::vector<std::string> texts;
  for (int n = 0; n < file.entries; ++n) {
    const std::optional<std::string> value = parsed.Find("GameServers", std::to_string(n));
    ZL_FUZZ_CHECK(value.has_value());
    ZL_FUZZ_CHECK(!HasControlCharacter(*value));
    // "name (host),offset": the text ends at the only comma, the host in the only parentheses.
    const size_t comma = value->find(',');
    ZL_FUZZ_CHECK(comma != std::string::npos && value->find(',', comma + 1) == std::string::npos);
    const std::string text = value->substr(0, comma);
    const size_t open = text.find('(');
    ZL_FUZZ_CHECK(open != std::string::npos && text.find('(', open + 1) == std::string::npos);
    ZL_FUZZ_CHECK(text.back() == ')' && text.find(')') == text.size() - 1);
    ZL_FUZZ_CHECK(open >= 1 && text[open - 1] == ' ');
    const std::string host = zl::HostNameFromText(text);
    ZL_FUZZ_CHECK(host == zl::DerivedHostName(text.substr(0, open - 1), suffix));
    const std::string offset = value->substr(comma + 1);
    ZL_FUZZ_CHECK(!offset.empty() && offset.size() <= 6);
    const long number = std::stol(offset);
    ZL_FUZZ_CHECK(number >= -32768 && number <= 32767 && std::to_string(number) == offset);
    texts.push_back(zl::CutUtf8(text, zl::kProfileValueMax));
  }
  ZL_FUZZ_CHECK(!parsed.Find("GameServers", std::to_string(file.entries)).has_value());

  // Loading the file offers each entry once, in file order.
  zl::MemoryHostCombo combo;
  zl::AddGameServers(parsed, combo);
  size_t next = 0;
  for (const zl::HostEntry& entry : combo.Entries()) {
    while (next < texts.size() && texts[next] != entry.text) ++next;
    ZL_FUZZ_CHECK(next < texts.size());
    ++next;
  }
  return 0;
}
