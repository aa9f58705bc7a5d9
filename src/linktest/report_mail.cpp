/*
 * Turns a link report into the parts of a mail and joins them into a mailto: link. Recipient and
 * body are brought to UTF-8 first, then percent-encoded byte by byte; the link's own separators
 * are added outside the encoding, so nothing in the report can be taken for one.
 */
#include "linktest/report_mail.h"

#include "linktest/link_report.h"
#include "platform/utf8_text.h"

namespace zl {
namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string PercentEncodeMailtoPart(std::string_view bytes, bool keep_first_at) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  // Starts true when no "@" is to be kept, so that each one is encoded; otherwise the first passes
  // and sets it: a@b@c becomes a@b%40c.
  bool at_kept = !keep_first_at;
  for (char ch : bytes) {
    // Without this a negative char would give kHex a negative index.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c) || (c == '@' && !at_kept)) {
      if (c == '@') at_kept = true;
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string MailTextAsUtf8(std::string_view bytes) {
  if (IsUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      // Latin-1 bytes equal their code points, and from 0x80 up these take two UTF-8 bytes: 0xE9
      // gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string ReportMailRecipient(const LinkReportParts& report) {
  return report.header ? MailTextAsUtf8(report.header->mailbox) : std::string();
}

std::string ReportMailText(const LinkReportParts& report, std::string_view line_end) {
  // A report without a header carries the verdict's LFs: its line ends are made one kind too.
  return MailTextAsUtf8(WithLineEnds(report.body, line_end));
}

std::string ReportMailUrl(const LinkReportParts& report) {
  // Mail wants CR LF at every line end.
  return "mailto:" + PercentEncodeMailtoPart(ReportMailRecipient(report), true) +
         "?subject=" + PercentEncodeMailtoPart(kReportMailSubject) +
         "&body=" + PercentEncodeMailtoPart(ReportMailText(report, "\r\n"));
}

}  // namespace zl
