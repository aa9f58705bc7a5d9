/*
 * Turns a fixture recording into the plain-text report and checks what a terminal would receive.
 * Each test writes a recording to a scratch directory, gathers it between the fixture's start and
 * end, and renders it with a fixed time. One test compares the text with a golden file; the other
 * feeds in awkward host names.
 */
#include "evidence/evidence_text.h"

#include <gtest/gtest.h>
#include <time.h>

#include "../support/scoped_env.h"
#include "evidence_fixture.h"

namespace zl {
namespace {

using test::kReportEnd;
using test::kReportStart;

// Uses EXPECT because ASSERT needs a void function; a failed gather gives an empty report instead
// of dereferencing an empty optional.
EvidenceReport ReportOf(const std::string& path, const std::string& host) {
  RecordReader reader;
  EXPECT_EQ(reader.Open(path, RecordReadMode::kUntouched), RecordOpenResult::kOk);
  auto report = GatherEvidence(reader, EvidenceRequest{host, {kReportStart, kReportEnd}, "1.2.3"});
  EXPECT_TRUE(report);
  return report ? *report : EvidenceReport{};
}

// Characters of each line (UTF-8), the longest.
size_t LongestLine(const std::string& text) {
  size_t longest = 0, width = 0;
  for (const char c : text) {
    if (c == '\n') {
      longest = std::max(longest, width);
      width = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      // A UTF-8 continuation byte is 10xxxxxx and adds no width, so C3 A9 counts as one character.
      ++width;
    }
  }
  return std::max(longest, width);
}

class EvidenceTextTest : public ::testing::Test {
 protected:
  // Local time is Central European: the head says both.
  void SetUp() override { tzset(); }
  void TearDown() override {
    // Dropped first, so that tzset() reads the environment without this zone.
    tz_.reset();
    tzset();
  }
  // Set while the fixture is constructed, thus before SetUp() calls tzset().
  std::optional<test::ScopedEnv> tz_{std::in_place, "TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
  test::ScratchDir dir_;
  std::string path_ = dir_.File("record.sqlite");
};

TEST_F(EvidenceTextTest, TheTextIsTheGoldenOne) {
  ASSERT_NO_FATAL_FAILURE(test::WriteReportRecord(path_));
  const std::string text =
      WriteEvidenceText(ReportOf(path_, test::kReportTarget), kReportEnd + 60'000);
  const std::string golden = test::ReadBytes(ZL_EVIDENCE_GOLDEN);
  EXPECT_EQ(text, golden) << "--- made:\n" << text;
  EXPECT_LE(LongestLine(text), kEvidenceTextColumns);
}

TEST_F(EvidenceTextTest, ALongOrHostileNameStaysWithinTheLinesAndCannotSteerATerminal) {
  const std::string long_name =
      "a-very-long-host-name-of-a-game-server.far-away-region.morvane.example";
  const std::string hostile = "evil\x1b[2J\x9b" + std::string("\xff") + ".example";
  for (const std::string& name : {long_name, hostile}) {
    test::ScratchDir dir;
    const std::string path = dir.File("record.sqlite");
    ASSERT_NO_FATAL_FAILURE(test::WriteReportRecord(path, name, name));
    const std::string text = WriteEvidenceText(ReportOf(path, name), kReportEnd);
    EXPECT_LE(LongestLine(text), kEvidenceTextColumns) << text;
    // The name on a line of its own above the figures when it does not fit its column.
    if (name == long_name) {
      EXPECT_NE(text.find("\n" + long_name + "\n"), std::string::npos);
    }
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      EXPECT_FALSE((c < 0x20 && c != '\n') || c == 0x7f) << "byte " << int(c) << " at " << i;
    }
    // U+009B, the one-character form of ESC [, is C2 9B in UTF-8, and both bytes pass the loop
    // above.
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos);
  }
}

}  // namespace
}  // namespace zl
