/*
 * Builds the server file's text from a service reply, and fills the drop-down from such a file.
 * Both directions rely on keys that count up from 0 without a gap.
 */
#include "serverlist/server_file.h"

#include "core/string_table.h"
#include "platform/parse_decimal.h"

namespace zl {
namespace {

bool HasControlCharacter(const std::string& text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters,
    // so they are compared unsigned.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

}  // namespace

bool IsUsableServerName(std::string_view name) {
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == ',' || c == '(' || c == ')') return false;
  }
  return true;
}

std::string DerivedHostName(const std::string& name, std::string_view domain_suffix) {
  std::string host;
  for (char c : name) {
    if (c == ' ' || c == '.' || c == '\'') continue;
    host += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  host += domain_suffix;
  return host;
}

std::string ServerFileValue(const ServerListEntry& entry, std::string_view domain_suffix) {
  return entry.name + " (" + DerivedHostName(entry.name, domain_suffix) + ")," +
         std::to_string(entry.zoneOffset);
}

ServerFileText BuildServerFileText(std::string_view reply, std::string_view domain_suffix) {
  ServerFileText file;
  file.contents = "[" + LoadString(kStrSectionGameServers) + "]\r\n";
  for (const std::string& line : SplitReplyLines(reply)) {
    ServerListEntry entry;
    if (!ParseServerLine(line, &entry) || !IsUsableServerName(entry.name)) continue;
    // The number advances only for a line that is written, which keeps the keys contiguous.
    file.contents += std::to_string(file.entries++) + "=" +
                     ProfileFile::WrittenValue(ServerFileValue(entry, domain_suffix)) + "\r\n";
  }
  return file;
}

void AddGameServers(const ProfileFile& server_file, HostCombo& combo) {
  const std::string servers = LoadString(kStrSectionGameServers);
  for (int n = 0;; ++n) {
    std::string value = server_file.Get(servers, std::to_string(n));
    // The first number without a value ends the list, so entries behind a gap are not read.
    if (value.empty()) break;
    size_t comma = value.find(',');
    std::string text = value.substr(0, comma);
    if (text.empty() || HasControlCharacter(text)) continue;
    // Without a comma the whole value is the text and the offset is -1.
    std::string offset = comma == std::string::npos ? "-1" : value.substr(comma + 1);
    // For a repeated text the first entry stays, with its own offset.
    if (combo.FindExact(text) < 0)
      combo.Add(text, ServerItemData(static_cast<int>(ParseDecimal(offset))));
  }
}

}  // namespace zl
