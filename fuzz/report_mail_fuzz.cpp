// The report's header and the mail made of the report. A header written for any local name and
// body is read back exactly; a header is recognised only as it is written; and the mailto: link
// holds nothing but unreserved characters and %XX in exactly the fields we write, decoding back
// to the recipient, the subject and the body, with CR LF at every line end of the body.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "linktest/link_report.h"
#include "linktest/report_mail.h"
#include "platform/utf8_text.h"

namespace {

bool IsUnreserved(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes %XX; nothing when the part holds a byte that is neither unreserved nor a whole %XX
// with upper-case hex digits (or the one "@" of a recipient, when allowed).
std::optional<std::string> Decode(std::string_view part, bool allow_one_at) {
  std::string out;
  bool at_seen = false;
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '%') {
      if (i + 2 >= part.size()) return std::nullopt;
      const int high = HexValue(part[i + 1]);
      const int low = HexValue(part[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (part[i] == '@' && allow_one_at && !at_seen) {
      at_seen = true;
      out.push_back('@');
    } else if (IsUnreserved(part[i])) {
      out.push_back(part[i]);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

bool AllLinesEndInCrLf(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

void CheckMail(const std::string& report) {
  const zl::LinkReportParts parts = zl::SplitLinkReport(report);

  // The header, when one is seen, is exactly digits, "|", the mailbox, "|", at the very start.
  if (parts.header) {
    ZL_FUZZ_CHECK(report.size() >= parts.body.size());
    ZL_FUZZ_CHECK(
        report.compare(report.size() - parts.body.size(), std::string::npos, parts.body) == 0);
    const std::string head = report.substr(0, report.size() - parts.body.size());
    const size_t bar = head.find('|');
    ZL_FUZZ_CHECK(bar != std::string::npos && bar > 0);
    const std::string digits = head.substr(0, bar);
    ZL_FUZZ_CHECK(
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
    ZL_FUZZ_CHECK(head == digits + "|" + parts.header->mailbox + "|");
    ZL_FUZZ_CHECK(parts.header->mailbox.find('|') == std::string::npos);
    ZL_FUZZ_CHECK(zl::IsReportMailbox(parts.header->mailbox));
    ZL_FUZZ_CHECK(std::stoll(digits) == parts.header->route_host_count);
    // Written again, the header says the same.
    const zl::LinkReportParts again = zl::SplitLinkReport(
        zl::LinkReportHeader(parts.header->route_host_count, parts.header->mailbox) + parts.body);
    ZL_FUZZ_CHECK(again.header &&
                  again.header->route_host_count == parts.header->route_host_count &&
                  again.header->mailbox == parts.header->mailbox && again.body == parts.body);
  } else {
    ZL_FUZZ_CHECK(parts.body == report);
  }

  const std::string url = zl::ReportMailUrl(parts);
  ZL_FUZZ_CHECK(url.rfind("mailto:", 0) == 0);
  const std::string_view rest = std::string_view(url).substr(7);
  const size_t question = rest.find('?');
  ZL_FUZZ_CHECK(question != std::string_view::npos);
  const std::string_view fields = rest.substr(question + 1);
  const size_t amp = fields.find('&');
  ZL_FUZZ_CHECK(amp != std::string_view::npos);
  const std::string_view subject_field = fields.substr(0, amp);
  const std::string_view body_field = fields.substr(amp + 1);
  ZL_FUZZ_CHECK(subject_field.substr(0, 8) == "subject=");
  ZL_FUZZ_CHECK(body_field.substr(0, 5) == "body=");

  const std::optional<std::string> to = Decode(rest.substr(0, question), true);
  const std::optional<std::string> subject = Decode(subject_field.substr(8), false);
  const std::optional<std::string> body = Decode(body_field.substr(5), false);
  ZL_FUZZ_CHECK(to && subject && body);

  const std::string mailbox = parts.header ? parts.header->mailbox : std::string();
  ZL_FUZZ_CHECK(*to == zl::MailTextAsUtf8(mailbox));
  ZL_FUZZ_CHECK(*subject == zl::kReportMailSubject);
  ZL_FUZZ_CHECK(*body == zl::MailTextAsUtf8(zl::WithLineEnds(parts.body, "\r\n")));
  ZL_FUZZ_CHECK(zl::IsUtf8(*to) && zl::IsUtf8(*body));
  ZL_FUZZ_CHECK(AllLinesEndInCrLf(*body));
  // Text that was UTF-8 arrives as it was, line ends aside.
  if (zl::IsUtf8(parts.body)) ZL_FUZZ_CHECK(*body == zl::WithLineEnds(parts.body, "\r\n"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    // A report as the Link Test writes it: read back exactly.
    const int count = input.ConsumeIntegral<int>();
    const std::string local_name = input.ConsumeRandomLengthString(300);
    const std::string body = input.ConsumeRemainingBytesAsString();
    // The domain is the name's last two labels at most: a tail of it (its root dot dropped)
    // with no more than one dot.
    const std::string domain = zl::LocalDomain(local_name);
    std::string name = local_name;
    if (name.ends_with('.')) name.pop_back();
    ZL_FUZZ_CHECK(name.ends_with(domain));
    ZL_FUZZ_CHECK(std::count(domain.begin(), domain.end(), '.') <= 1);
    const std::string mailbox = zl::SupportMailbox(domain);
    ZL_FUZZ_CHECK(mailbox.empty() || mailbox == "support@" + domain);
    const std::string report = zl::LinkReportHeader(count, mailbox) + body;
    const zl::LinkReportParts parts = zl::SplitLinkReport(report);
    ZL_FUZZ_CHECK(parts.header.has_value());
    ZL_FUZZ_CHECK(parts.header->route_host_count == std::max(count, 0));
    ZL_FUZZ_CHECK(parts.header->mailbox == mailbox);
    ZL_FUZZ_CHECK(parts.body == body);
    CheckMail(report);
  } else {
    // Any text at all, a report without a header among them.
    CheckMail(input.ConsumeRemainingBytesAsString());
  }
  return 0;
}
