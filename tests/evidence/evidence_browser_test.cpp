// The report page as a browser renders it: headless Chromium with the network off reads it, and
// what it made of it (its DOM, the requests the page made, its pages printed to PDF) is checked.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <map>
#include <sstream>

#include "evidence/evidence_html.h"
#include "evidence_fixture.h"

namespace zl {
namespace {

using test::kReportEnd;
using test::kReportStart;

struct Rendered {
  int status = -1;
  std::map<std::string, int> elements;
  std::string text;
  std::vector<std::string> requests;
  int pages = 0;
  std::vector<std::string> overflow;  // "WIDTH WHAT": what scrolls sideways at that width
  std::string said;  // everything the check printed, for the test's messages
};

Rendered Render(const test::ScratchDir& dir, const std::string& host) {
  const std::string record = dir.File("record.sqlite");
  test::WriteReportRecord(record, host);
  RecordReader reader;
  EXPECT_EQ(reader.Open(record, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  const auto report =
      GatherEvidence(reader, EvidenceRequest{host, {kReportStart, kReportEnd}, "1.2.3"});
  EXPECT_TRUE(report);
  const std::string page = dir.File("report.html");
  test::WriteBytes(page, WriteEvidenceHtml(report ? *report : EvidenceReport{}, kReportEnd));
  Rendered r;
  // A checker script of the tests, on files the test made itself.
  // NOLINTNEXTLINE(cert-env33-c)
  FILE* pipe = popen(("python3 " ZL_BROWSER_CHECK " " + page + " " + dir.path()).c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.said.append(buffer, n);
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(r.said);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("elements ")) {
      const size_t blank = line.rfind(' ');
      r.elements[line.substr(9, blank - 9)] = std::stoi(line.substr(blank + 1));
    } else if (line == "text") {
      std::getline(lines, r.text);
    } else if (line.starts_with("request ")) {
      r.requests.push_back(line.substr(8));
    } else if (line.starts_with("overflow ")) {
      r.overflow.push_back(line.substr(9));
    } else if (line.starts_with("pages ")) {
      r.pages = std::stoi(line.substr(6));
    }
  }
  return r;
}

// At a desktop window's width every table and picture fits beside the others, the hops' notes
// too; at a phone's the page itself keeps to the screen and a wide table or picture scrolls
// inside its own box.
TEST(EvidenceBrowserTest, EveryTableFitsADesktopWindowAndOnlyBoxesScrollOnAPhone) {
  test::ScratchDir dir;
  const Rendered r = Render(dir, test::kReportTarget);
  if (r.status == 2) GTEST_SKIP() << r.said << " (scripts/install-deps.sh installs it)";
  ASSERT_EQ(r.status, 0) << r.said;
  for (const std::string& what : r.overflow) {
    EXPECT_FALSE(what.starts_with("1100 ")) << what;
    EXPECT_NE(what, "360 page");
  }
}

TEST(EvidenceBrowserTest, ChromiumRendersThePageFetchesNothingAndPrintsASectionAPage) {
  test::ScratchDir dir;
  const Rendered r = Render(dir, test::kReportTarget);
  if (r.status == 2) GTEST_SKIP() << r.said << " (scripts/install-deps.sh installs it)";
  ASSERT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(r.elements.at("section"), 4);
  EXPECT_EQ(r.elements.at("svg"), 2);
  EXPECT_EQ(r.elements.at("table"), 6);     // server, hops, changes, bursts, hours, Link Tests
  EXPECT_GE(r.elements.at("polyline"), 2);  // the median broken where nothing answered
  EXPECT_EQ(r.elements.count("script"), 0u);
  EXPECT_NE(r.text.find("Loss begins at hop 3 (198.51.100.33): every hop after it loses as well."),
            std::string::npos)
      << r.text;
  EXPECT_EQ(r.requests, std::vector<std::string>{});
  // The summary, the pictures, the hops and the events: each section begins a page.
  EXPECT_EQ(r.pages, 4);
}

TEST(EvidenceBrowserTest, AHostileNameRendersAsTextAndLoadsNothing) {
  test::ScratchDir dir;
  const std::string host = "<img src=http://192.0.2.1/x.png><style>body{display:none}</style>";
  const Rendered r = Render(dir, host);
  if (r.status == 2) GTEST_SKIP() << r.said << " (scripts/install-deps.sh installs it)";
  ASSERT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(r.elements.count("img"), 0u);
  EXPECT_EQ(r.elements.at("style"), 1);
  EXPECT_EQ(r.requests, std::vector<std::string>{});
  EXPECT_NE(r.text.find("Zephlink report: " + host), std::string::npos) << r.text;
}

}  // namespace
}  // namespace zl
