#include "evidence/evidence_from_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "evidence_fixture.h"

namespace zl {
namespace {

using test::kReportEnd;
using test::kReportStart;
using test::kReportTarget;

// The record at a path, as the window reads it: there, not there, or not a record at all.
TEST(EvidenceFromFileTest, AReportOrWhyThereIsNone) {
  test::ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(test::WriteReportRecord(dir.File("record.sqlite")));
  { std::ofstream(dir.File("junk.sqlite")) << "not a database, but long enough to be read as one"; }
  const EvidenceRequest request{kReportTarget, TimeSpan{kReportStart, kReportEnd}, "1.2.3"};
  const struct {
    const char* file;
    bool report, missing, error;
  } cases[] = {
      {"record.sqlite", true, false, false},
      {"none.sqlite", false, true, false},
      {"junk.sqlite", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const EvidenceAnswer answer = GatherEvidenceAt(dir.File(c.file), request);
    EXPECT_EQ(answer.report.has_value(), c.report);
    EXPECT_EQ(answer.missing, c.missing);
    EXPECT_EQ(!answer.error.empty(), c.error) << answer.error;
    if (answer.report) {
      EXPECT_EQ(answer.report->server.sent, 360u);
      EXPECT_EQ(answer.report->version, "1.2.3");
    }
  }
  // Nothing is made where there was no record.
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.sqlite")));
}

}  // namespace
}  // namespace zl
