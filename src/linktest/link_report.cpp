#include "linktest/link_report.h"

#include <cctype>
#include <climits>

namespace zl {

std::string LocalDomain(const std::string& host_name) {
  const size_t last = host_name.rfind('.');
  if (last == std::string::npos) return "";
  if (last == 0) return host_name.substr(1);
  const size_t before = host_name.rfind('.', last - 1);
  return before == std::string::npos ? host_name : host_name.substr(before + 1);
}

std::string SupportMailbox(const std::string& domain) {
  return domain.empty() ? std::string() : "support@" + domain;
}

std::string LinkReportHeader(int route_host_count, const std::string& mailbox) {
  return std::to_string(route_host_count) + "|" + mailbox + "|";
}

LinkReportParts SplitLinkReport(const std::string& report) {
  LinkReportParts parts;
  const size_t first = report.find('|');
  const size_t second = first == std::string::npos ? first : report.find('|', first + 1);
  if (second == std::string::npos) {
    parts.body = report;
    return parts;
  }
  parts.has_header = true;
  // The count is the run of digits that the header starts with, as far as it fits an int.
  long long count = 0;
  size_t i = 0;
  while (i < first && std::isdigit(static_cast<unsigned char>(report[i])) && count <= INT_MAX) {
    count = count * 10 + (report[i] - '0');
    ++i;
  }
  if (i > 0 && count <= INT_MAX) parts.route_host_count = static_cast<int>(count);
  parts.mailbox = report.substr(first + 1, second - first - 1);
  parts.body = report.substr(second + 1);
  return parts;
}

}  // namespace zl
