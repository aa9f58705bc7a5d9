// Hostile names through the support desk's report: the input is cut at NUL bytes into the host,
// the target's address, this machine's name, a hop's address and name, and a Link Test's host;
// the page, its pictures and the text are made of them. The page must be valid UTF-8 and hold
// exactly the markup of the same report with plain names (the names added no tag, attribute or
// reference), every name escaped alone holds no markup character, and the text no control
// character but its line ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "evidence/evidence_html.h"
#include "evidence/evidence_text.h"
#include "evidence/markup_escape.h"
#include "fuzz_check.h"

namespace {

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The page's markup: every character that a parser reads as markup, in order.
std::string Markup(std::string_view page) {
  std::string marks;
  for (const char c : page)
    if (c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '=') marks += c;
  return marks;
}

zl::EvidenceReport ReportOf(const std::vector<std::string>& names) {
  const auto name = [&](size_t i) { return i < names.size() ? names[i] : std::string("x"); };
  zl::EvidenceReport r;
  r.host = name(0);
  r.target_address = name(1);
  r.machine = name(2);
  r.local_address = "192.0.2.10";
  r.from_ms = 1'797'706'800'000;
  r.to_ms = r.from_ms + 1'800'000;
  r.version = "1.0";
  r.server.sent = 10;
  r.server.lost = 1;
  r.server.median_us = 20000;
  r.rating_share[0] = 1;
  zl::EvidenceHop hop;
  hop.hop = 1;
  hop.addresses = {name(3)};
  hop.names = {name(4)};
  hop.figures = r.server;
  r.hops.push_back(hop);
  r.route_changes.push_back({r.from_ms + 60'000, 1, name(3), name(1)});
  r.link_tests.push_back({r.from_ms + 120'000, name(5), name(1), 2, std::nullopt});
  // The pictures: one interval of the server, one lane of the hop.
  zl::IntervalSummary s;
  s.start_ms = r.from_ms;
  s.length_ms = 60'000;
  s.count = 10;
  s.lost = 1;
  s.min_us = s.p10_us = s.p25_us = s.p50_us = s.p75_us = s.p90_us = s.max_us = 20000;
  r.timeline.from_ms = r.from_ms;
  r.timeline.to_ms = r.to_ms;
  r.timeline.interval_ms = 60'000;
  r.timeline.intervals = {s};
  r.timeline.runs = {{0, 0}};
  r.route.from_ms = r.from_ms;
  r.route.to_ms = r.to_ms;
  r.route.interval_ms = 60'000;
  r.route.first_start_ms = r.from_ms;
  r.route.intervals = 1;
  zl::RouteLane lane;
  lane.hop = 1;
  lane.addresses = {name(3)};
  lane.names = {name(4)};
  zl::RouteCell cell;
  cell.summary = s;
  lane.cells = {cell};
  lane.whole = lane.cells[0];
  r.route.lanes = {lane};
  r.route.changes = r.route_changes;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  for (size_t start = 0; names.size() < 6;) {
    const size_t end = input.find('\0', start);
    names.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const std::string& name : names) {
    const std::string escaped = zl::EscapeMarkup(name);
    ZL_FUZZ_CHECK(ValidUtf8(escaped));
    ZL_FUZZ_CHECK(escaped.find_first_of("<>\"'") == std::string::npos);
  }
  // Plain stand-ins that are equal where the names are, and empty where they are: the page
  // leaves out a hop's name where it is its address, and says "none" for an empty address, and
  // those choices must be the same for both. The names the input leaves out are the report's
  // default, so they are compared too.
  names.resize(6, "x");
  std::vector<std::string> plain;
  for (size_t i = 0; i < names.size(); ++i) {
    size_t first = 0;
    while (names[first] != names[i]) ++first;
    plain.push_back(names[i].empty() ? std::string() : "p" + std::to_string(first));
  }
  const std::string page = zl::WriteEvidenceHtml(ReportOf(names), 0);
  const std::string page_plain = zl::WriteEvidenceHtml(ReportOf(plain), 0);
  ZL_FUZZ_CHECK(ValidUtf8(page));
  // & and = come with references in the names' escapes; compare the rest of the markup.
  std::string marks = Markup(page), plain_marks = Markup(page_plain);
  std::erase_if(marks, [](char c) { return c == '&' || c == '='; });
  std::erase_if(plain_marks, [](char c) { return c == '&' || c == '='; });
  ZL_FUZZ_CHECK(marks == plain_marks);
  const std::string text = zl::WriteEvidenceText(ReportOf(names), 0);
  ZL_FUZZ_CHECK(ValidUtf8(text));
  for (const char c : text)
    ZL_FUZZ_CHECK(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != '\x7f'));
  return 0;
}
