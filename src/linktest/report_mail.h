// The Link Test's report as a mail for the desktop's mail program: a mailto: link with the
// support mailbox as recipient, a fixed subject and the report's body, so the user sees the mail
// in the mail program and sends it (or not) from there.
#pragma once

#include <string>
#include <string_view>

#include "linktest/link_report.h"

namespace zl {

inline constexpr char kReportMailSubject[] = "Zephlink Link Diagnostics";

// Every byte except the URI's unreserved characters (letters, digits, "-", ".", "_", "~") as
// %XX with upper-case hex digits; `keep_first_at` leaves the first "@" as it is, the separator
// of an address's local part and domain.
std::string PercentEncodeMailtoPart(std::string_view bytes, bool keep_first_at = false);

// Text for a mail: unchanged when it is UTF-8, else read as Latin-1 and written as UTF-8, the
// way the report view shows it. A mailto: link carries UTF-8 only.
std::string MailTextAsUtf8(std::string_view bytes);

// The mail's recipient: the report's mailbox as UTF-8, "" for a report without its header (the
// user fills in the recipient).
std::string ReportMailRecipient(const LinkReportParts& report);

// The mail's text: the report's body (all of a report without its header) as UTF-8, every line
// ending in `line_end`: "\r\n" in the mail itself, the desktop's own where the user takes the text
// to mail it by hand.
std::string ReportMailText(const LinkReportParts& report, std::string_view line_end);

// "mailto:<mailbox>?subject=Zephlink%20Link%20Diagnostics&body=<body>", the body's line ends all
// CR LF. A report without its header is mailed whole, with an empty recipient for the user to
// fill in.
std::string ReportMailUrl(const LinkReportParts& report);

}  // namespace zl
