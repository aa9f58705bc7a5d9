/*
 * Runs the report form of --record: gathers what the record holds on one host over a span, renders
 * it as HTML or plain text, and delivers the bytes to a file or to standard output. An unreadable
 * record and a report that cannot be written end in different exit statuses. Messages go to
 * standard error, which keeps standard output to the report alone.
 */
#include "report/evidence_command.h"

#include <sys/stat.h>

#include <cstdio>

#include "cli/program_version.h"
#include "core/printable_text.h"
#include "evidence/evidence_html.h"
#include "evidence/evidence_report.h"
#include "evidence/evidence_text.h"
#include "evidence/evidence_words.h"
#include "evidence/report_file.h"
#include "record/sample_sink.h"
#include "report/record_command.h"
#include "report/terminal_output.h"

namespace zl {
namespace {

void PrintError(const std::string& text) {
  std::fprintf(stderr, "zephlink: %s\n", PrintableText(text).c_str());
}

bool IsFolder(const std::string& path) {
  // A path that does not exist fails stat and counts as no folder, so it is taken as the file's
  // own name.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int RunEvidence(const CommandLine& line, RecordReader& reader, const std::string& record_file,
                int64_t now_ms) {
  // Up to now, and the millisecond of now itself, as the rest of --record reads it.
  const EvidenceRequest request{line.host, TimeSpan{now_ms - line.since_ms, now_ms + 1},
                                ProgramVersion()};
  const std::optional<EvidenceReport> report = GatherEvidence(reader, request);
  if (!report) {
    PrintError("the record at " + record_file + " could not be read: " + reader.ErrorMessage());
    return kExitRecordUnreadable;
  }
  const int64_t made_ms = UtcNowMs();
  const std::string bytes =
      line.html ? WriteEvidenceHtml(*report, made_ms) : WriteEvidenceText(*report, made_ms);
  int status = kExitRecordPrinted;
  if (report->empty()) {
    PrintError("no record of " + line.host + " in the last " + line.since_text +
               "; the report says so");
    // An empty report is still written out; only a failed write replaces this status.
    status = kExitNoRecord;
  }
  if (!line.output_file.empty() && line.output_file != "-") {
    std::string path = line.output_file;
    // Given a folder, path gains the generated name here, so both messages below name the actual
    // file.
    if (IsFolder(path))
      path += (path.ends_with('/') ? "" : "/") + EvidenceFileName(line.host, now_ms);
    if (const std::string why = SaveReportFile(path, bytes); !why.empty()) {
      PrintError("the report could not be written to " + path + ": " + why);
      return kExitRecordNotWritten;
    }
    std::fprintf(stderr, "zephlink: the report is in %s\n", PrintableText(path).c_str());
    return status;
  }
  AnswerOutput output(stdout, "zephlink", "the report");
  output.Write(bytes);
  return output.Finish() == OutputEnd::kFailed ? kExitRecordNotWritten : status;
}

}  // namespace zl
