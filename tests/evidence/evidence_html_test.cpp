/*
 * Checks the HTML report from record to rendered text. A fixture record is written to a scratch
 * directory, read back and gathered into a report, and turned into a page; the page is then
 * searched directly and also run through a Python checker, which gives element counts and the
 * visible text. The record has to be written before it is opened, and the checker's exit status is
 * asserted before its output is used. The escaping of outside text is also tested on its own, from
 * a table.
 */
#include "evidence/evidence_html.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include "evidence/markup_escape.h"
#include "evidence_fixture.h"

namespace zl {
namespace {

using test::kReportEnd;
using test::kReportStart;

// Fixed rather than read from the clock, so the page's contents do not depend on when the test
// runs.
constexpr int64_t kMade = kReportEnd + 60'000;

// Failures here are EXPECTs, because a fatal assertion cannot be used in a function that returns a
// value. An empty report stands in when gathering fails, so callers have nothing to dereference.
EvidenceReport ReportOf(const std::string& path, const std::string& host, TimeSpan span) {
  RecordReader reader;
  EXPECT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  auto report = GatherEvidence(reader, EvidenceRequest{host, span, "1.2.3"});
  EXPECT_TRUE(report);
  return report ? *report : EvidenceReport{};
}

// What the page's parser made of it: its faults (empty: well formed) and its JSON (counts of
// elements and the page's text).
struct Parsed {
  // Stays -1 when the checker could not be started or did not exit normally, so asserting 0 covers
  // those cases too.
  int status = -1;
  std::string json;
  std::string text;  // the page's text as a browser would show it
};

// The checker answers on two channels: its standard output becomes the JSON, and the page's text
// comes back through a file whose path is passed as the second argument.
Parsed ParseHtml(const test::ScratchDir& dir, const std::string& page) {
  const std::string file = dir.File("page.html");
  test::WriteBytes(file, page);
  Parsed parsed;
  const std::string text = dir.File("page.txt");
  // A checker script of the tests, on files the test made itself.
  // NOLINTNEXTLINE(cert-env33-c)
  FILE* pipe = popen(("python3 " ZL_CHECK_HTML " " + file + " " + text).c_str(), "r");
  if (!pipe) return parsed;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) parsed.json.append(buffer, n);
  // pclose waits for the process to end, so the text file is complete before it is read below.
  const int status = pclose(pipe);
  parsed.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  parsed.text = test::ReadBytes(text);
  return parsed;
}

// The count of an element in the parser's JSON ("svg": 2).
int CountOf(const std::string& json, const std::string& tag) {
  // The quotes around the tag keep "b" from matching inside a longer name. The number starts after
  // the tag plus two quotes, a colon and a blank, hence size + 4; a tag that is not listed counts
  // as 0.
  const size_t at = json.find("\"" + tag + "\": ");
  return at == std::string::npos ? 0 : std::stoi(json.substr(at + tag.size() + 4));
}

TEST(EvidenceHtmlTest, ThePageIsWellFormedAndHoldsEverySection) {
  test::ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  ASSERT_NO_FATAL_FAILURE(test::WriteReportRecord(path));
  const EvidenceReport report =
      ReportOf(path, test::kReportTarget, TimeSpan{kReportStart, kReportEnd});
  const std::string page = WriteEvidenceHtml(report, kMade);
  const Parsed parsed = ParseHtml(dir, page);
  ASSERT_EQ(parsed.status, 0) << parsed.json;
  EXPECT_EQ(CountOf(parsed.json, "section"), 4);
  EXPECT_EQ(CountOf(parsed.json, "svg"), 2);
  EXPECT_EQ(CountOf(parsed.json, "script"), 0);
  for (const char* text : {"Zephlink report: ironcoast.morvane.example", "player-pc (192.0.2.10)",
                           "Loss begins at hop 3", "rate-limited, harmless",
                           "198.51.100.33 (r3b.example)", "2026-12-19 19:20:00 UTC", "Zephlink 1.2.3"})
    EXPECT_NE(parsed.text.find(text), std::string::npos) << text;
  // Nothing may be fetched: the policy forbids it and the page names nothing to fetch.
  EXPECT_NE(page.find("content=\"default-src 'none'; style-src 'unsafe-inline'"),
            std::string::npos);
  // The first "http:" in the page has to be the SVG namespace, which is an identifier and not
  // something a browser fetches.
  EXPECT_EQ(page.find("http:"), page.find("http://www.w3.org/2000/svg"));
  EXPECT_EQ(page.find("https:"), std::string::npos);
  EXPECT_NE(page.find("prefers-color-scheme:dark"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
}

TEST(EvidenceHtmlTest, TwoPagesOfTheSameSpanDifferOnlyInTheLineThatSaysWhenTheyWereMade) {
  test::ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  ASSERT_NO_FATAL_FAILURE(test::WriteReportRecord(path));
  const TimeSpan span{kReportStart, kReportEnd};
  const std::string a = WriteEvidenceHtml(ReportOf(path, test::kReportTarget, span), kMade);
  const std::string b =
      WriteEvidenceHtml(ReportOf(path, test::kReportTarget, span), kMade + 3'600'000);
  // A last line without a newline is kept: its end becomes the page's size, and the next start
  // lies past it, which stops the loop.
  const auto lines = [](const std::string& page) {
    std::vector<std::string> out;
    for (size_t at = 0, end; at < page.size(); at = end + 1) {
      end = page.find('\n', at);
      if (end == std::string::npos) end = page.size();
      out.push_back(page.substr(at, end - at));
    }
    return out;
  };
  const auto la = lines(a), lb = lines(b);
  // Fatal, because the loop below indexes both pages by the first one's length.
  ASSERT_EQ(la.size(), lb.size());
  int differ = 0;
  for (size_t i = 0; i < la.size(); ++i)
    if (la[i] != lb[i]) {
      ++differ;
      EXPECT_TRUE(la[i].starts_with("<p class=\"made\">")) << la[i];
    }
  // Exactly one: none would mean that the time of making is missing from the page.
  EXPECT_EQ(differ, 1);
}

TEST(EvidenceHtmlTest, HostileNamesAreShownAsTextOnly) {
  // The shown text is what the parser reads back after decoding entities, so markup returns
  // unchanged. Control characters appear as a written-out \xNN, and each byte of broken UTF-8 as
  // one U+FFFD: the two bytes of the cut character give two.
  const struct {
    std::string name, shown;
  } cases[] = {
      {"<script>alert(1)</script>", "<script>alert(1)</script>"},
      {"x\" onload=\"alert(1)", "x\" onload=\"alert(1)"},
      {"it's <b>&amp;</b>", "it's <b>&amp;</b>"},
      {"esc\x1b[2Jcleared", "esc\\x1B[2Jcleared"},
      {"bad\xff\xfe utf", "bad\xEF\xBF\xBD\xEF\xBF\xBD utf"},
      {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"nul\x01 and \xC2\x85", "nul\\x01 and \\x85"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    test::ScratchDir dir;
    const std::string path = dir.File("record.sqlite");
    // The same name serves as target and as machine, so it reaches both the heading and the
    // machine's row.
    ASSERT_NO_FATAL_FAILURE(test::WriteReportRecord(path, c.name, c.name));
    const EvidenceReport report = ReportOf(path, c.name, TimeSpan{kReportStart, kReportEnd});
    ASSERT_FALSE(report.empty());
    const Parsed parsed = ParseHtml(dir, WriteEvidenceHtml(report, kMade));
    ASSERT_EQ(parsed.status, 0) << parsed.json;
    EXPECT_EQ(CountOf(parsed.json, "script"), 0);
    EXPECT_EQ(CountOf(parsed.json, "b"), 0);
    EXPECT_EQ(CountOf(parsed.json, "section"), 4);
    // Read back by the parser, the heading and the server's row are the name as text.
    EXPECT_NE(parsed.text.find("Zephlink report: " + c.shown), std::string::npos) << parsed.text;
    // The parser's text joins a row's label and its value with nothing between them.
    EXPECT_NE(parsed.text.find("Machine" + c.shown), std::string::npos);
  }
}

TEST(EvidenceHtmlTest, ASpanWithoutProbesSaysSoAndDrawsNothing) {
  test::ScratchDir dir;
  const std::string path = dir.File("record.sqlite");
  ASSERT_NO_FATAL_FAILURE(test::WriteReportRecord(path));
  // The span starts an hour after the record's polling ends, so a report is still gathered but
  // holds no probes.
  const EvidenceReport report =
      ReportOf(path, test::kReportTarget, TimeSpan{kReportEnd + 3'600'000, kReportEnd + 7'200'000});
  const Parsed parsed = ParseHtml(dir, WriteEvidenceHtml(report, kMade));
  ASSERT_EQ(parsed.status, 0) << parsed.json;
  EXPECT_EQ(CountOf(parsed.json, "svg"), 0);
  EXPECT_EQ(CountOf(parsed.json, "table"), 0);
  EXPECT_NE(parsed.text.find("nothing to draw"), std::string::npos);
}

TEST(MarkupEscapeTest, OutsideBytesBecomeTextOnly) {
  // Invalid UTF-8 gives one U+FFFD for each byte, so the overlong pair gives two and the surrogate
  // three, while the well-formed noncharacter gives one for its three bytes. A C1 control is
  // written by its code point: C2 9B becomes \x9B. Tab and newline pass through. The NUL case
  // needs its explicit length of 8, or the string would end after "nul".
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain.example", "plain.example"},
      {"<a href='x'>&</a>", "&lt;a href=&#39;x&#39;&gt;&amp;&lt;/a&gt;"},
      {"\"quoted\"", "&quot;quoted&quot;"},
      {"tab\there\nline", "tab\there\nline"},
      {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
      {"del\x7f", "del\\x7F"},
      {"c1 \xC2\x9B", "c1 \\x9B"},
      {"caf\xC3\xA9 \xF0\x9F\x8E\xAE", "caf\xC3\xA9 \xF0\x9F\x8E\xAE"},
      {"lone \x80", "lone \xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"nonchar \xEF\xBF\xBE", "nonchar \xEF\xBF\xBD"},
      {"past \xF4\x90\x80\x80", "past \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeMarkup(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zl
