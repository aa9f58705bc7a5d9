// The Link Test's report: "<route host count>|<mailbox>|<body>". The header names how many hosts
// the route took and the support mailbox of the user's own domain; the body is the letter and
// the table of the route. The test hands the report on as its parts (LinkReportParts), which the
// results dialog, the mail and `--report` read; its text is written by LinkReportText alone and
// read back by SplitLinkReport alone, so that the two agree on where the header ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zl {

// The domain of a host name: its last two labels ("p.q.r.s" and "q.r.s" give "r.s"; "r.s" gives
// itself), the root's trailing dot dropped first. A name without a dot has no domain: "". Nor
// has an address: a name or a domain that reads as an IPv4 or IPv6 address gives "".
std::string LocalDomain(const std::string& host_name);

// Whether text can stand between the header's bars and be read back as the mailbox: empty, or a
// local part, "@" and a domain, neither empty, with no "|", "@", blank or control character.
bool IsReportMailbox(std::string_view text);

// The mailbox of the support desk of a domain: "support@" and the domain, or "" when there is no
// domain or it would make no mailbox (the user then fills in the recipient in the mail program).
std::string SupportMailbox(const std::string& domain);

// The header: the route host count (0 for a negative one), "|", the mailbox, "|". A mailbox that
// IsReportMailbox refuses is written empty, so every header is read back.
std::string LinkReportHeader(int route_host_count, const std::string& mailbox);

// A report taken apart. The header is recognised only as LinkReportHeader writes it, at the very
// start: decimal digits (a count that fits an int), "|", a mailbox (IsReportMailbox), "|".
// Anything else is a report without a header, all body: such a report begins with the verdict,
// which may name a host holding "|" or "@".
struct LinkReportHeaderFields {
  int route_host_count = 0;
  std::string mailbox;
};
struct LinkReportParts {
  std::optional<LinkReportHeaderFields> header;
  std::string body;  // after the header's second "|"; the whole text without a header
};
LinkReportParts SplitLinkReport(std::string_view report);

// The report's text: the header as LinkReportHeader writes it, then the body; the body alone
// for a report without a header. SplitLinkReport gives the parts back.
std::string LinkReportText(const LinkReportParts& report);

// text with every line end (CR LF, a bare LF or a bare CR) as line_end: "\r\n" for the report
// and the mail, "\n" for a terminal.
std::string WithLineEnds(std::string_view text, std::string_view line_end);

// Appends the route's table to the report. A report without a header still holds the verdict
// box's text, which ends inside its question: that text gets CR LF line ends like the rest of
// the body and an empty line after it, so that the table's title line starts a line of its own.
void AppendReportTable(std::string& report, std::string_view table);

}  // namespace zl
