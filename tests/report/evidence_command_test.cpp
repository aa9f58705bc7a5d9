/*
 * Checks how --record takes a report form and an output file, and what then lands on disk, on
 * stderr and in the exit status. The first test stops at ParseCommandLine; the others pass its
 * result through Run to RunRecord, with a record written afresh in SetUp and a fixed end time.
 * Record and output live in separate scratch directories, so listing the output directory shows
 * just what the test and the command put there.
 */
#include "report/evidence_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../evidence/evidence_fixture.h"
#include "cli/command_line.h"
#include "evidence/evidence_words.h"
#include "report/record_command.h"

namespace zl {
namespace {

using Mode = CommandLine::Mode;
using test::kReportEnd;
using test::kReportTarget;

TEST(EvidenceCommandLineTest, ReadsTheFormAndTheFile) {
  const struct {
    std::vector<std::string> args;
    bool html, text;
    std::string file;
  } cases[] = {
      {{"--record", "a.example", "--html"}, true, false, ""},
      {{"--record", "a.example", "--since", "30m", "--text"}, false, true, ""},
      {{"--record", "a.example", "--html", "-o", "out.html"}, true, false, "out.html"},
      {{"--record", "a.example", "--text", "--output=t.txt"}, false, true, "t.txt"},
      {{"-o", "-", "--html", "--record", "a.example"}, true, false, "-"},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    ASSERT_EQ(line.mode, Mode::kRecord) << line.error;
    EXPECT_EQ(line.host, "a.example");
    EXPECT_EQ(line.html, c.html);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.output_file, c.file);
  }
  // Two forms at once, a form with --summary, a file without a form, a file name missing, empty or
  // given twice, and a form without --record all end in kError.
  const std::vector<std::vector<std::string>> mistakes = {
      {"--record", "a.example", "--html", "--text"},
      {"--record", "a.example", "--html", "--json"},
      {"--record", "a.example", "--text", "--csv"},
      {"--record", "a.example", "--html", "--summary"},
      {"--record", "a.example", "-o", "x.html"},
      {"--record", "a.example", "--html", "-o"},
      {"--record", "a.example", "--html", "--output="},
      {"--record", "a.example", "--html", "-o", "a", "-o", "b"},
      {"--html", "a.example"},
      {"--report", "--text"},
      {"--watch", "a.example", "--html"},
  };
  for (const auto& args : mistakes)
    EXPECT_EQ(ParseCommandLine(args).mode, Mode::kError) << args.back();
}

class EvidenceCommandTest : public ::testing::Test {
 protected:
  // A fatal failure inside the helper would merely return from it; the wrapper makes it end SetUp
  // too, and then the test body doesn't run.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(test::WriteReportRecord(record_)); }
  // Returns the exit status and, if asked, what went to stderr meanwhile. A parse in the wrong
  // mode is a non-fatal failure, since ASSERT can't be used in a function that returns a value.
  int Run(std::vector<std::string> args, std::string* said = nullptr) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.mode, Mode::kRecord) << line.error;
    testing::internal::CaptureStderr();
    const int status = RunRecord(line, record_, kReportEnd);
    const std::string err = testing::internal::GetCapturedStderr();
    if (said) *said = err;
    return status;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out_.path()))
      names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }
  test::ScratchDir dir_, out_;
  // Initialised from dir_, so it must stay declared after it.
  std::string record_ = dir_.File("record.sqlite");
};

TEST_F(EvidenceCommandTest, AFolderGetsTheReportsOwnNameAndAPrivateFile) {
  std::string said;
  ASSERT_EQ(Run({"--record", kReportTarget, "--since", "30m", "--html", "-o", out_.path()}, &said),
            kExitRecordPrinted)
      << said;
  const std::string name = EvidenceFileName(kReportTarget, kReportEnd);
  EXPECT_EQ(name, "zephlink-report-ironcoast.morvane.example-20261219T1930Z.html");
  // One entry and no more: no temporary file is left beside the report.
  EXPECT_EQ(Files(), std::vector<std::string>{name});
  struct stat st {};
  ASSERT_EQ(stat(out_.File(name).c_str(), &st), 0);
  // The mask drops the file type bits; 0600 lets the owner read and write and gives group and
  // others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(said.find(out_.File(name)), std::string::npos) << said;
  const std::string page = test::ReadBytes(out_.File(name));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find("Loss begins at hop 3"), std::string::npos);
}

TEST_F(EvidenceCommandTest, AFileIsReplacedWholeAndTheTextGoesWhereAsked) {
  const std::string file = out_.File("ticket.txt");
  test::WriteBytes(file, "an older report");
  ASSERT_EQ(Run({"--record", kReportTarget, "--since", "30m", "--text", "-o", file}),
            kExitRecordPrinted);
  const std::string text = test::ReadBytes(file);
  EXPECT_TRUE(text.starts_with("Zephlink report: ironcoast.morvane.example\n")) << text;
  EXPECT_EQ(Files(), std::vector<std::string>{"ticket.txt"});
}

TEST_F(EvidenceCommandTest, AFileThatCannotBeWrittenIsSaidWithItsReasonAndLeavesNothing) {
  // A plain file used as a directory gives the second reason; the first comes from a parent
  // directory that doesn't exist.
  const std::string blocker = out_.File("plain-file");
  test::WriteBytes(blocker, "x");
  const struct {
    std::string path, reason;
  } cases[] = {
      {out_.File("missing/report.html"), "No such file or directory"},
      {blocker + "/report.html", "Not a directory"},
  };
  for (const auto& c : cases) {
    std::string said;
    EXPECT_EQ(Run({"--record", kReportTarget, "--since", "30m", "--html", "-o", c.path}, &said),
              kExitRecordNotWritten);
    EXPECT_NE(said.find("could not be written to " + c.path + ": " + c.reason), std::string::npos)
        << said;
  }
  // Neither attempt leaves a partial file or creates the missing directory.
  EXPECT_EQ(Files(), std::vector<std::string>{"plain-file"});
}

TEST_F(EvidenceCommandTest, ASpanWithoutTheHostIsAReportThatSaysSo) {
  const std::string file = out_.File("none.txt");
  std::string said;
  // The status is kExitNoRecord even though the report is written. No --since is given here, and
  // the message then speaks of the last 24h.
  EXPECT_EQ(Run({"--record", "elsewhere.example", "--text", "-o", file}, &said), kExitNoRecord);
  EXPECT_NE(said.find("no record of elsewhere.example in the last 24h"), std::string::npos);
  EXPECT_NE(test::ReadBytes(file).find("Nothing of elsewhere.example was recorded in this span."),
            std::string::npos);
}

}  // namespace
}  // namespace zl
