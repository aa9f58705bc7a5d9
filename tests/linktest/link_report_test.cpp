#include "linktest/link_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace zl {
namespace {

TEST(LinkReportTest, DomainIsTheLastTwoLabels) {
  struct Case {
    const char* name;
    const char* domain;
  } cases[] = {
      {"p.q.r.s", "r.s"},
      {"q.r.s", "r.s"},
      {"r.s", "r.s"},
      {"client.lab.example", "lab.example"},
      {"host", ""},
      {"", ""},
      {".s", "s"},
      // The root's trailing dot is no label.
      {"pc1.dsl.example.com.", "example.com"},
      {"example.com.", "example.com"},
      {"host.", ""},
      // An address is no domain, in any form the resolver reads as one.
      {"192.168.1.10", ""},
      {"10.1", ""},
      {"192.168.1.10.", ""},
      {"::ffff:192.0.2.1", ""},
      {"2001:db8::1", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalDomain(c.name), c.domain) << c.name;
}

TEST(LinkReportTest, HeaderAndBodyComeBackApart) {
  std::string report = LinkReportHeader(15, SupportMailbox("lab.example")) + "Body|with bars\r\n";
  EXPECT_EQ(report.substr(0, 24), "15|support@lab.example|B");
  LinkReportParts parts = SplitLinkReport(report);
  ASSERT_TRUE(parts.header);
  EXPECT_EQ(parts.header->route_host_count, 15);
  EXPECT_EQ(parts.header->mailbox, "support@lab.example");
  EXPECT_EQ(parts.body, "Body|with bars\r\n");

  // No domain: an empty mailbox, the header still whole.
  parts = SplitLinkReport(LinkReportHeader(3, SupportMailbox("")) + "x");
  ASSERT_TRUE(parts.header);
  EXPECT_EQ(parts.header->route_host_count, 3);
  EXPECT_EQ(parts.header->mailbox, "");
  EXPECT_EQ(parts.body, "x");
}

// A header is written so that it is read back, whatever the local name held.
TEST(LinkReportTest, EveryHeaderWrittenIsReadBack) {
  struct Case {
    int count;
    std::string domain;
    std::string mailbox;
  } cases[] = {
      {13, "lab.example", "support@lab.example"},
      {0, "", ""},
      {INT_MAX, "x.example", "support@x.example"},
      {-4, "x.example", "support@x.example"},  // written as 0
      {7, "a|b.example", ""},
      {7, "a b.example", ""},
      {7, "a@b.example", ""},
      {7, "a\nb.example", ""},
      {7, "\xc3\xa9t\xc3\xa9.example", "support@\xc3\xa9t\xc3\xa9.example"},
  };
  for (const Case& c : cases) {
    const std::string body = "Body|12|support@evil.example|\r\n";
    const LinkReportParts parts =
        SplitLinkReport(LinkReportHeader(c.count, SupportMailbox(c.domain)) + body);
    ASSERT_TRUE(parts.header) << c.domain;
    EXPECT_EQ(parts.header->route_host_count, std::max(c.count, 0)) << c.domain;
    EXPECT_EQ(parts.header->mailbox, c.mailbox) << c.domain;
    EXPECT_EQ(parts.body, body) << c.domain;
  }
}

TEST(LinkReportTest, OnlyAHeaderAsWrittenIsTakenForOne) {
  struct Case {
    std::string report;
    bool has_header;
  } cases[] = {
      {"", false},
      {"Link to x is poor.", false},
      {"14|", false},
      {"14||", true},
      {"014|support@x.example|", true},
      {"||", false},
      {"abc|m@x|b", false},
      {"99999999999|m@x|", false},  // no int
      {"2147483647|m@x|", true},
      {" 14|m@x|", false},
      {"14 |m@x|", false},
      {"-1|m@x|", false},
      // The verdict of a report without a header names the server, which may hold anything.
      {"Link to a|x@y.example| is poor.", false},
      {"1|x@y.example| is poor.", true},
      {"1|support@a b.example|", false},
      {"1|support@|", false},
      {"1|@x.example|", false},
      {"1|a@b@c|", false},
      {"1|support@x\x1b.example|", false},
      {"1|support|", false},
  };
  for (const Case& c : cases) {
    const LinkReportParts parts = SplitLinkReport(c.report);
    EXPECT_EQ(parts.header.has_value(), c.has_header) << c.report;
    if (!parts.header) {
      EXPECT_EQ(parts.body, c.report) << c.report;
    }
  }
}

TEST(LinkReportTest, WithLineEnds) {
  EXPECT_EQ(WithLineEnds("a\nb\r\nc\rd\n\ne\r\r\n", "\r\n"), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n");
  EXPECT_EQ(WithLineEnds("a\nb\r\nc\rd\n\ne\r\r\n", "\n"), "a\nb\nc\nd\n\ne\n\n");
  EXPECT_EQ(WithLineEnds("", "\r\n"), "");
}

TEST(LinkReportTest, TheTableStartsALineOfItsOwn) {
  const std::string table = "Host Name\r\nr1\r\n";
  struct Case {
    const char* what;
    std::string report;
    std::string with_table;
  } cases[] = {
      // The verdict box's text: its LFs become CR LF, an empty line parts it from the table.
      {"no header", "Link to x is poor.  \n\nWould you like it?",
       "Link to x is poor.  \r\n\r\nWould you like it?\r\n\r\n" + table},
      {"no header, ending a line", "Link to x is poor.\n", "Link to x is poor.\r\n\r\n" + table},
      // The letter ends with the route's line: the table follows as it always has.
      {"header", "13|support@x.example|Letter\r\nTraceroute from a:\r\n",
       "13|support@x.example|Letter\r\nTraceroute from a:\r\n" + table},
      {"nothing before", "", table},
  };
  for (const Case& c : cases) {
    std::string report = c.report;
    AppendReportTable(report, table);
    EXPECT_EQ(report, c.with_table) << c.what;
  }
}

}  // namespace
}  // namespace zl
