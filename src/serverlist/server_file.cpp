#include "serverlist/server_file.h"

#include "core/string_table.h"
#include "platform/profile_file.h"

namespace zl {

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
    file.contents += std::to_string(file.entries++) + "=" +
                     ProfileFile::WrittenValue(ServerFileValue(entry, domain_suffix)) + "\r\n";
  }
  return file;
}

}  // namespace zl
