/*
 * Turns link reports into mailto: links and takes those links apart again to see that nothing was
 * lost or left raw. Each table case sends its report text through SplitLinkReport and
 * ReportMailUrl, then ParseMailto splits the link and PercentDecode undoes the escapes before the
 * comparison. The decoding is written out here instead of borrowed from the encoder's side, so a
 * mistake there cannot cancel itself out. The later tests pin exact output: two complete links,
 * the escaping of single characters, and the reading of mail text as UTF-8 or Latin-1.
 */
#include "linktest/report_mail.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "linktest/link_report.h"

namespace zl {
namespace {

// Undoes %XX; nullopt for a "%" without two hex digits after it.
std::optional<std::string> PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 fails it, while "%41"
    // passes.
    if (i + 2 >= text.size()) return std::nullopt;
    const std::string hex = text.substr(i + 1, 2);
    // Lower-case digits are refused too, so the tests hold the encoder to upper case. The check
    // also keeps std::stoi from throwing, or from accepting a sign or a blank.
    if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) return std::nullopt;
    out.push_back(static_cast<char>(std::stoi(hex, nullptr, 16)));
    // Skips the two digits; the loop's own step passes the "%".
    i += 2;
  }
  return out;
}

struct MailParts {
  std::string to, subject, body;
};

// Takes a mailto: link apart the way a mail program does: the recipient up to "?", then the
// fields between "&", each "name=value". Fails the test on anything that is not that shape.
MailParts ParseMailto(const std::string& url) {
  MailParts parts;
  EXPECT_EQ(url.rfind("mailto:", 0), 0u) << url;
  const std::string rest = url.substr(7);
  const size_t question = rest.find('?');
  EXPECT_NE(question, std::string::npos) << url;
  const std::string fields = rest.substr(question + 1);
  const size_t amp = fields.find('&');
  EXPECT_NE(amp, std::string::npos) << url;
  // A raw "&" left in the subject or body would show up here as a third field.
  EXPECT_EQ(fields.find('&', amp + 1), std::string::npos) << "one field too many: " << url;
  const std::string subject_field = fields.substr(0, amp);
  const std::string body_field = fields.substr(amp + 1);
  EXPECT_EQ(subject_field.rfind("subject=", 0), 0u) << url;
  EXPECT_EQ(body_field.rfind("body=", 0), 0u) << url;
  // Decoding comes after the splitting, so an escaped "%3F" or "%26" is never taken for a
  // delimiter. The marker makes a bad escape fail the caller's comparison, as no case expects that
  // text.
  parts.to = PercentDecode(rest.substr(0, question)).value_or("<bad escape>");
  parts.subject = PercentDecode(subject_field.substr(8)).value_or("<bad escape>");
  parts.body = PercentDecode(body_field.substr(5)).value_or("<bad escape>");
  return parts;
}

// The subject has no member because it is the same for every case.
struct MailCase {
  const char* what;
  std::string report;
  std::string to;    // after decoding
  std::string body;  // after decoding
};

TEST(ReportMailUrlTest, CarriesRecipientSubjectAndBodyIntactInASafeLink) {
  const MailCase cases[] = {
      {"plain report", "15|support@lab.example|Line one\r\nLine two\r\n", "support@lab.example",
       "Line one\r\nLine two\r\n"},
      {"empty mailbox", "13||Body\r\n", "", "Body\r\n"},
      {"URI delimiters in the body", "15|support@x.example|a&b=c?d#e%f+g h/i;j:k,l@m\r\n",
       "support@x.example", "a&b=c?d#e%f+g h/i;j:k,l@m\r\n"},
      {"bars in the body stay body", "15|support@x.example|x|y||z", "support@x.example", "x|y||z"},
      {"UTF-8 stays UTF-8", "15|support@x.example|Caf\xc3\xa9 \xe2\x82\xac\r\n",
       "support@x.example", "Caf\xc3\xa9 \xe2\x82\xac\r\n"},
      {"Latin-1 becomes UTF-8", "15|support@x.example|Caf\xe9\r\n", "support@x.example",
       "Caf\xc3\xa9\r\n"},
      {"tab, control bytes and a NUL", std::string("15|support@x.example|a\tb\x01") + '\0' + "c",
       "support@x.example", std::string("a\tb\x01") + '\0' + "c"},
      {"no header: mailed whole, in CR LF lines", "Link to x is poor.  \n\r\nHost Name\r\n", "",
       "Link to x is poor.  \r\n\r\nHost Name\r\n"},
      // The verdict of a report without a header names the server as its row does; bars and an
      // address in that name are no header.
      {"a server named like a header", "Link to a|x@y.example| is poor.  \n\r\nHost Name\r\n", "",
       "Link to a|x@y.example| is poor.  \r\n\r\nHost Name\r\n"},
      {"bare LF and CR in the body", "15|support@x.example|a\nb\rc\r\n", "support@x.example",
       "a\r\nb\r\nc\r\n"},
      {"empty report", "", "", ""},
      {"odd mailbox", "15|support@a?b&c#d%e+f|body", "support@a?b&c#d%e+f", "body"},
  };
  for (const MailCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The report as the Link Test hands it over: its parts.
    const std::string url = ReportMailUrl(SplitLinkReport(c.report));
    // Nothing but the link's own delimiters and unreserved characters appear raw.
    const std::string after_scheme = url.substr(7);
    for (char ch : after_scheme) {
      // The cast matters for bytes above 0x7F: std::isalnum is undefined for negative values other
      // than EOF.
      const bool allowed = std::isalnum(static_cast<unsigned char>(ch)) ||
                           std::string_view("-._~%?&=@").find(ch) != std::string_view::npos;
      EXPECT_TRUE(allowed) << "raw byte " << int(static_cast<unsigned char>(ch)) << " in " << url;
    }
    const MailParts parts = ParseMailto(url);
    EXPECT_EQ(parts.to, c.to);
    EXPECT_EQ(parts.subject, "Zephlink Link Diagnostics");
    EXPECT_EQ(parts.body, c.body);
  }
}

TEST(ReportMailUrlTest, ExactFormOfASmallReport) {
  // A blank must become "%20": PercentDecode leaves "+" alone, as a mailto: body does.
  EXPECT_EQ(ReportMailUrl({LinkReportHeaderFields{15, "support@lab.example"}, "A b&c\r\n"}),
            "mailto:support@lab.example?subject=Zephlink%20Link%20Diagnostics"
            "&body=A%20b%26c%0D%0A");
  EXPECT_EQ(ReportMailUrl({LinkReportHeaderFields{13, ""}, "x"}),
            "mailto:?subject=Zephlink%20Link%20Diagnostics&body=x");
}

TEST(PercentEncodeMailtoPartTest, KeepsUnreservedAndOnlyTheFirstAtWhenAsked) {
  EXPECT_EQ(PercentEncodeMailtoPart("AZaz09-._~"), "AZaz09-._~");
  // These are all the printable ASCII characters outside the unreserved set, plus DEL. "@" is
  // escaped here because the second argument is left out.
  EXPECT_EQ(PercentEncodeMailtoPart(" !\"#$%&'()*+,/:;<=>?@[\\]^`{|}\x7f"),
            "%20%21%22%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B"
            "%7C%7D%7F");
  // Bytes above 0x7F must give exactly two digits, even where char is signed.
  EXPECT_EQ(PercentEncodeMailtoPart("\xff\x80", false), "%FF%80");
  EXPECT_EQ(PercentEncodeMailtoPart("a@b@c", true), "a@b%40c");
  EXPECT_EQ(PercentEncodeMailtoPart("a@b", false), "a%40b");
}

// A byte read as Latin-1 becomes the code point of the same value, so 0xE9 turns into C3 A9. In
// the overlong case each byte is converted by itself: C0 gives C3 80 and AF gives C2 AF.
TEST(MailTextAsUtf8Test, ReadsBytesThatAreNoUtf8AsLatin1) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xc3\xa9", "\xc3\xa9"},                                  // UTF-8 é
      {"\xe9", "\xc3\xa9"},                                      // Latin-1 é
      {"\xc3", "\xc3\x83"},                                      // a cut sequence at the end
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                          // overlong "/"
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},              // a surrogate
      {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},  // past U+10FFFF
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                  // U+1F600
  };
  for (const Case& c : cases) EXPECT_EQ(MailTextAsUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zl
