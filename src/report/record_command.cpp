#include "report/record_command.h"

#include <cstdio>

#include "core/printable_text.h"
#include "record/record_location.h"
#include "record/record_query.h"
#include "record/record_reader.h"
#include "record/sample_sink.h"
#include "report/evidence_command.h"
#include "report/record_output.h"
#include "report/span_figures.h"
#include "report/terminal_output.h"

namespace zl {
namespace {

void PrintError(const std::string& text) {
  std::fprintf(stderr, "zephlink: %s\n", PrintableText(text).c_str());
}

bool IsDamage(int code) {
  const int primary = PrimaryCode(code);
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

int ReadFailure(const std::string& record_file, int code, const std::string& message) {
  if (IsDamage(code))
    PrintError("the record at " + record_file + " is damaged (" + message +
               "); Zephlink moves it aside and starts a new one when it next records");
  else
    PrintError("the record at " + record_file + " could not be read: " + message);
  return kExitRecordUnreadable;
}

// Whether the range holds a probe or a summary: read up to the first of each.
bool HasRows(RangeStream& range) {
  RangeSample sample;
  RangeSummary summary;
  if (!range.StartSamples()) return false;
  const StreamStep step = range.NextSample(&sample);
  if (step != StreamStep::kDone) return step == StreamStep::kRow;
  return range.StartSummaries() && range.NextSummary(&summary) == StreamStep::kRow;
}

}  // namespace

int RunRecord(const CommandLine& line) {
  return RunRecord(line, DefaultRecordFile(DataDirectoryUse::kRead), UtcNowMs());
}

int RunRecord(const CommandLine& line, const std::string& record_file, int64_t now_ms) {
  RecordReader reader;
  switch (reader.Open(record_file, RecordReadMode::kUntouched)) {
    case RecordOpenResult::kOk:
      break;
    case RecordOpenResult::kMissing:
      PrintError("no record at " + record_file + ": nothing has been recorded yet");
      return kExitNoRecord;
    case RecordOpenResult::kDamaged:
      PrintError("the record at " + record_file + " is damaged (" + reader.ErrorMessage() +
                 "); Zephlink moves it aside and starts a new one when it next records");
      return kExitRecordUnreadable;
    case RecordOpenResult::kNewer:
      PrintError("the record at " + record_file + " was written by a newer version of Zephlink");
      return kExitRecordUnreadable;
    case RecordOpenResult::kForeign:
      PrintError(record_file + " is not a record of Zephlink");
      return kExitRecordUnreadable;
    case RecordOpenResult::kUnreadable:
      return ReadFailure(record_file, reader.ErrorCode(), reader.ErrorMessage());
  }
  if (line.html || line.text) return RunEvidence(line, reader, record_file, now_ms);
  // Up to now, and the millisecond of now itself.
  auto range = StreamRecordQuery(reader, RecordQuery::Since(line.host, line.since_ms, now_ms));
  if (!range) return ReadFailure(record_file, reader.ErrorCode(), reader.ErrorMessage());
  // The figures come first in the text and the JSON: one pass for them, one to print.
  std::optional<SpanFigures> figures;
  if (!line.csv) {
    figures = ComputeSpanFigures(*range);
    if (!figures) return ReadFailure(record_file, range->error_code(), range->error_message());
  }
  const bool empty = figures ? figures->sent == 0 : !HasRows(*range);
  if (range->error_code() != 0)
    return ReadFailure(record_file, range->error_code(), range->error_message());
  if (empty) {
    PrintError("no record of " + line.host + " in the last " + line.since_text);
    return kExitNoRecord;
  }

  AnswerOutput output(stdout, "zephlink", "the record");
  const OutputSink sink = [&](std::string_view text) { return output.Write(text); };
  const RecordPrintOptions options{line.host, line.summary};
  const RecordPrint printed = line.csv    ? PrintRecordCsv(*range, sink)
                              : line.json ? PrintRecordJson(options, *figures, *range, sink)
                                          : PrintRecordText(options, *figures, *range, sink);
  if (printed == RecordPrint::kUnreadable) {
    output.Finish();
    return ReadFailure(record_file, range->error_code(), range->error_message());
  }
  // A reader that closed the pipe early has what it wanted: the status stays the printed one.
  return output.Finish() == OutputEnd::kFailed ? kExitRecordNotWritten : kExitRecordPrinted;
}

}  // namespace zl
