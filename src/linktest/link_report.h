// The Link Test's report: "<route host count>|<mailbox>|<body>". The header names how many hosts
// the route took and the support mailbox of the user's own domain; the body is the letter and
// the table of the route. Written by the Link Test, read by the results dialog and the mail.
#pragma once

#include <optional>
#include <string>

namespace zl {

// The domain of a host name: its last two labels ("p.q.r.s" and "q.r.s" give "r.s"; "r.s" gives
// itself). A name without a dot has no domain: "".
std::string LocalDomain(const std::string& host_name);

// The mailbox of the support desk of a domain: "support@" and the domain, or "" when there is no
// domain (the user then fills in the recipient in the mail program).
std::string SupportMailbox(const std::string& domain);

// The header: the route host count, "|", the mailbox, "|".
std::string LinkReportHeader(int route_host_count, const std::string& mailbox);

// A report taken apart. A report without its two "|" has no header: then it is all body, with
// no count and no mailbox, and nothing is read outside it.
struct LinkReportParts {
  bool has_header = false;
  std::optional<int> route_host_count;  // the decimal number before the first "|", if any
  std::string mailbox;                  // between the first and the second "|"
  std::string body;                     // after the second "|" (the whole text without a header)
};
LinkReportParts SplitLinkReport(const std::string& report);

}  // namespace zl
