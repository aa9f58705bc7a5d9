#include "linktest/link_report.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

TEST(LinkReportTest, DomainIsTheLastTwoLabels) {
  struct Case {
    const char* name;
    const char* domain;
  } cases[] = {
      {"p.q.r.s", "r.s"}, {"q.r.s", "r.s"}, {"r.s", "r.s"}, {"client.lab.example", "lab.example"},
      {"host", ""},       {"", ""},         {".s", "s"},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalDomain(c.name), c.domain) << c.name;
}

TEST(LinkReportTest, HeaderAndBodyComeBackApart) {
  std::string report = LinkReportHeader(15, SupportMailbox("lab.example")) + "Body|with bars\r\n";
  EXPECT_EQ(report.substr(0, 24), "15|support@lab.example|B");
  LinkReportParts parts = SplitLinkReport(report);
  EXPECT_TRUE(parts.has_header);
  EXPECT_EQ(parts.route_host_count, 15);
  EXPECT_EQ(parts.mailbox, "support@lab.example");
  EXPECT_EQ(parts.body, "Body|with bars\r\n");

  // No domain: an empty mailbox, the header still whole.
  parts = SplitLinkReport(LinkReportHeader(3, SupportMailbox("")) + "x");
  EXPECT_TRUE(parts.has_header);
  EXPECT_EQ(parts.route_host_count, 3);
  EXPECT_EQ(parts.mailbox, "");
  EXPECT_EQ(parts.body, "x");
}

TEST(LinkReportTest, ReportsWithoutAWholeHeaderAreReadWithinThemselves) {
  struct Case {
    const char* report;
    bool has_header;
    std::optional<int> count;
    const char* mailbox;
    const char* body;
  } cases[] = {
      {"", false, std::nullopt, "", ""},
      {"Link to x is poor.", false, std::nullopt, "", "Link to x is poor."},
      {"14|", false, std::nullopt, "", "14|"},
      {"||", true, std::nullopt, "", ""},
      {"abc|m|b", true, std::nullopt, "m", "b"},
      {"99999999999|m|", true, std::nullopt, "m", ""},
  };
  for (const Case& c : cases) {
    LinkReportParts parts = SplitLinkReport(c.report);
    EXPECT_EQ(parts.has_header, c.has_header) << c.report;
    EXPECT_EQ(parts.route_host_count, c.count) << c.report;
    EXPECT_EQ(parts.mailbox, c.mailbox) << c.report;
    EXPECT_EQ(parts.body, c.body) << c.report;
  }
}

}  // namespace
}  // namespace zl
