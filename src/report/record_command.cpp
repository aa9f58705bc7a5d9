#include "report/record_command.h"

#include <cstdio>

#include "record/duration_text.h"
#include "record/record_location.h"
#include "record/record_reader.h"
#include "record/sample_sink.h"
#include "core/printable_text.h"
#include "report/record_output.h"
#include "report/terminal_output.h"

namespace zl {
namespace {

void PrintError(const std::string& text) {
  std::fprintf(stderr, "zephlink: %s\n", PrintableText(text).c_str());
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
      PrintError("the record at " + record_file + " is damaged; Zephlink moves it aside and " +
                 "starts a new one when it next records");
      return kExitRecordUnreadable;
    case RecordOpenResult::kNewer:
      PrintError("the record at " + record_file + " was written by a newer version of Zephlink");
      return kExitRecordUnreadable;
    case RecordOpenResult::kForeign:
      PrintError(record_file + " is not a record of Zephlink");
      return kExitRecordUnreadable;
    case RecordOpenResult::kUnreadable:
      PrintError("the record at " + record_file + " could not be read: " + reader.ErrorMessage());
      return kExitRecordUnreadable;
  }
  // Up to now, and the millisecond of now itself.
  const auto range =
      reader.Range(line.host, now_ms - line.since_ms, now_ms + 1, RangeDetail::kFinest);
  if (!range) {
    PrintError("the record at " + record_file + " could not be read: " + reader.ErrorMessage());
    return kExitRecordUnreadable;
  }
  reader.Close();
  if (range->empty()) {
    PrintError("no record of " + line.host + " in the last " + DurationText(line.since_ms));
    return kExitNoRecord;
  }
  const std::string text = line.csv    ? RecordCsv(*range)
                           : line.json ? RecordJson(line.host, *range)
                                       : RecordText(line.host, *range);
  return PrintToStandardOutput(text, "zephlink", "the record") ? kExitRecordPrinted
                                                                : kExitRecordNotWritten;
}

}  // namespace zl
