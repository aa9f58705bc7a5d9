/*
 * Turns a command line into a printed answer and an exit status. RunRecord opens the record, hands
 * HTML or text evidence to RunEvidence, and otherwise opens two ranges over the same span, one for
 * polling and one for the route watch. It first finds out whether either has rows, computing the
 * figures on the way unless the output is CSV, and then reads the ranges again to print them. Read
 * errors are checked before an empty result is reported, so that a failed read is not taken for a
 * host without a record.
 */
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
#include "report/watched_route.h"

namespace zl {
namespace {

void PrintError(const std::string& text) {
  std::fprintf(stderr, "zephlink: %s\n", PrintableText(text).c_str());
}

// The code is reduced to its primary one before the comparison, since SQLite can report a more
// detailed extended code for the same kind of failure.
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
  // A false result covers both an empty range and a failed read; the caller has to look at
  // error_code() to tell them apart. Summaries are tried only after the samples ended with kDone,
  // so a failure among the samples is not followed by another read.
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
  // Evidence takes the opened reader and does its own reading, so the open failures above are
  // answered alike for both kinds of output.
  if (line.html || line.text) return RunEvidence(line, reader, record_file, now_ms);
  // Up to now, and the millisecond of now itself: what polling and what the route watch
  // recorded of the host, each its own range.
  const RecordQuery query = RecordQuery::Since(line.host, line.since_ms, now_ms);
  // Both ranges take host, span and detail from the one query, so the two parts of the answer
  // cover the same time.
  auto range = StreamRecordQuery(reader, query);
  auto watched = reader.OpenRange(query.host, query.span.from_ms, query.span.to_ms, query.detail,
                                  std::nullopt, SeriesKind::kWatch);
  if (!range || !watched)
    return ReadFailure(record_file, reader.ErrorCode(), reader.ErrorMessage());
  // The figures come first in the text and the JSON: one pass for them, one to print (and for
  // a route, one before them for its hops).
  std::optional<SpanFigures> figures, watched_figures;
  std::optional<WatchedRoute> route;
  bool polled_rows = false, watched_rows = false;
  if (!line.csv) {
    figures = ComputeSpanFigures(*range);
    if (!figures) return ReadFailure(record_file, range->error_code(), range->error_message());
    // In this branch the rows are judged by the probes counted in the figures, which spares a
    // separate look by HasRows.
    polled_rows = figures->sent != 0;
    route = ReadWatchedRoute(reader, *watched);
    // An empty route is a failure, not a lack of rows. The error may lie with the range or with
    // the reader, so the range is asked first and the reader's message serves when the range has
    // none.
    if (!route) {
      if (watched->error_code() != 0)
        return ReadFailure(record_file, watched->error_code(), watched->error_message());
      return ReadFailure(record_file, reader.ErrorCode(), reader.ErrorMessage());
    }
    watched_rows = route->any_rows;
    // From here on, outside CSV, route and watched_figures are set together or not at all: without
    // watched rows the route is dropped. The printing below relies on this when it dereferences
    // both.
    if (watched_rows) {
      // A route's span figures are its server's; the hop table has each hop's own.
      watched_figures = ComputeSpanFigures(*watched, &route->server_series);
      if (!watched_figures)
        return ReadFailure(record_file, watched->error_code(), watched->error_message());
    } else {
      route.reset();
    }
  } else {
    // CSV prints no figures, so a look at the first row is enough. The watched range is not read
    // once the polled one has failed, and the checks below then report that first failure.
    polled_rows = HasRows(*range);
    watched_rows = range->error_code() == 0 && HasRows(*watched);
  }
  if (range->error_code() != 0)
    return ReadFailure(record_file, range->error_code(), range->error_message());
  if (watched->error_code() != 0)
    return ReadFailure(record_file, watched->error_code(), watched->error_message());
  // The host counts as recorded if either range has rows; a host that was only watched is still
  // printed.
  if (!polled_rows && !watched_rows) {
    PrintError("no record of " + line.host + " in the last " + line.since_text);
    return kExitNoRecord;
  }
  // For CSV the route has not been read yet. It is needed for the kind column and the table of
  // route changes, and is read only when there are watched rows to print.
  if (watched_rows && !route) {
    route = ReadWatchedRoute(reader, *watched);
    if (!route) {
      if (watched->error_code() != 0)
        return ReadFailure(record_file, watched->error_code(), watched->error_message());
      return ReadFailure(record_file, reader.ErrorCode(), reader.ErrorMessage());
    }
  }

  AnswerOutput output(stdout, "zephlink", "the record");
  const OutputSink sink = [&](std::string_view text) { return output.Write(text); };
  RecordPrintOptions options{line.host, line.summary};
  // The polled part is marked as such only when a watched part follows it; alone it needs no mark.
  options.mark_kind = polled_rows && watched_rows;
  RecordPrintOptions watch_options = options;
  watch_options.kind = SeriesKind::kWatch;
  // Set before the status is used, so that kUnreadable can be reported with the error of the range
  // that was being read.
  RangeStream* failed = nullptr;
  auto print = [&]() -> RecordPrint {
    RecordPrint printed = RecordPrint::kPrinted;
    // JSON is one document for both parts, so a single call prints them. Text and CSV are printed
    // as two parts, one after the other. If only the watch has rows, JSON still carries the polled
    // figures, with sent as 0.
    if (line.json) {
      const std::optional<WatchedPrint> watch =
          route ? std::optional<WatchedPrint>(WatchedPrint{*watched_figures, *watched, *route})
                : std::nullopt;
      printed = PrintRecordJson(options, *figures, *range, sink, watch ? &*watch : nullptr);
      // Either range may have failed: the one with an error says why.
      failed = range->error_code() != 0 ? &*range : &*watched;
      return printed;
    }
    if (polled_rows) {
      failed = &*range;
      printed = line.csv ? PrintRecordCsv(*range, sink)
                         : PrintRecordText(options, *figures, *range, sink);
      // Stops here on a failure or a closed output, so the watched part is not appended to an
      // incomplete polled one.
      if (printed != RecordPrint::kPrinted || !watched_rows) return printed;
      // A blank line between the two.
      if (!sink(line.csv ? "\r\n" : "\n")) return RecordPrint::kStopped;
    }
    failed = &*watched;
    return line.csv ? PrintRecordCsv(*watched, sink, &*route)
                    : PrintRecordText(watch_options, *watched_figures, *watched, sink, &*route);
  };
  const RecordPrint printed = print();
  if (printed == RecordPrint::kUnreadable) {
    // The output is finished before the error is reported, and its own result is dropped: an
    // unreadable record decides the exit status.
    output.Finish();
    return ReadFailure(record_file, failed->error_code(), failed->error_message());
  }
  // A reader that closed the pipe early has what it wanted: the status stays the printed one.
  return output.Finish() == OutputEnd::kFailed ? kExitRecordNotWritten : kExitRecordPrinted;
}

}  // namespace zl
