/*
 * Builds and parses the report's text and works out the mailbox for its header. Writer and reader
 * use the same mailbox check, so a header that is written can be read back. A host name goes
 * through LocalDomain, then SupportMailbox; an empty string from either means there is none.
 */
#include "linktest/link_report.h"

#include <arpa/inet.h>

#include <algorithm>
#include <climits>

namespace zl {
namespace {

// Whether text reads as an address in any of the forms the resolver accepts ("1.10" is
// 1.0.0.10 to inet_aton) or as an IPv6 address.
bool IsAddress(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  in_addr v4{};
  in6_addr v6{};
  return inet_aton(text.c_str(), &v4) != 0 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

bool IsMailboxPart(std::string_view part) {
  return !part.empty() && std::none_of(part.begin(), part.end(), [](char ch) {
    // Where char is signed, a byte of 0x80 or above would be negative without the cast, fall below
    // 0x20 and be refused.
    const auto c = static_cast<unsigned char>(ch);
    return c == '|' || c == '@' || c == ' ' || c < 0x20 || c == 0x7F;
  });
}

}  // namespace

std::string LocalDomain(const std::string& host_name) {
  std::string name = host_name;
  if (name.ends_with('.')) name.pop_back();
  const size_t last = name.rfind('.');
  if (last == std::string::npos) return "";
  std::string domain;
  if (last == 0) {
    domain = name.substr(1);
  } else {
    const size_t before = name.rfind('.', last - 1);
    domain = before == std::string::npos ? name : name.substr(before + 1);
  }
  // A machine known only by its address has no domain; neither has one whose last two labels
  // are digits, which a mail program would take for an address too.
  if (IsAddress(name) || IsAddress(domain)) return "";
  return domain;
}

bool IsReportMailbox(std::string_view text) {
  if (text.empty()) return true;
  const size_t at = text.find('@');
  // A second "@" fails here: "a@b@c" splits into "a" and "b@c", and the latter is refused.
  return at != std::string_view::npos && IsMailboxPart(text.substr(0, at)) &&
         IsMailboxPart(text.substr(at + 1));
}

std::string SupportMailbox(const std::string& domain) {
  if (domain.empty()) return "";
  std::string mailbox = "support@" + domain;
  return IsReportMailbox(mailbox) ? mailbox : std::string();
}

std::string LinkReportHeader(int route_host_count, const std::string& mailbox) {
  return std::to_string(std::max(route_host_count, 0)) + "|" +
         (IsReportMailbox(mailbox) ? mailbox : std::string()) + "|";
}

LinkReportParts SplitLinkReport(std::string_view report) {
  LinkReportParts parts;
  // Set first, so that each early return below hands back the whole text as body, without a
  // header.
  parts.body = std::string(report);
  long long count = 0;
  size_t i = 0;
  while (i < report.size() && report[i] >= '0' && report[i] <= '9') {
    count = count * 10 + (report[i] - '0');
    // Checked after each digit, so count cannot overflow long long however many digits follow.
    if (count > INT_MAX) return parts;
    ++i;
  }
  if (i == 0 || i == report.size() || report[i] != '|') return parts;
  const size_t second = report.find('|', i + 1);
  if (second == std::string_view::npos) return parts;
  // For "12|a@b|x|y", i is 2 and second is 6: the mailbox is the 3 characters "a@b" and the body
  // is "x|y".
  const std::string_view mailbox = report.substr(i + 1, second - i - 1);
  if (!IsReportMailbox(mailbox)) return parts;
  parts.header = LinkReportHeaderFields{static_cast<int>(count), std::string(mailbox)};
  parts.body = std::string(report.substr(second + 1));
  return parts;
}

std::string LinkReportText(const LinkReportParts& report) {
  if (!report.header) return report.body;
  return LinkReportHeader(report.header->route_host_count, report.header->mailbox) + report.body;
}

std::string WithLineEnds(std::string_view text, std::string_view line_end) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += line_end;
      // CR LF counts as one line end, LF CR as two.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void AppendReportTable(std::string& report, std::string_view table) {
  if (!report.empty() && !SplitLinkReport(report).header) {
    // Must come before the check below, which knows only CR LF: "Q?" and "Q?\n" both end up with
    // exactly one empty line before the table.
    report = WithLineEnds(report, "\r\n");
    if (!report.ends_with("\r\n")) report += "\r\n";
    report += "\r\n";
  }
  report += table;
}

}  // namespace zl
