/*
 * Prints the ranges of a record as text, JSON or CSV, passing the output piece by piece to a sink
 * that can call a halt. ForEach drives the reading: it starts one part of the range, gives its
 * rows to a callback that formats and sends them, and turns the outcome into a RecordPrint.
 * ZL_PRINT_PART passes any outcome but kPrinted straight back to the caller, so later parts are
 * not attempted. The rows are streamed rather than collected, while figures and route come
 * computed from the caller.
 */
#include "report/record_output.h"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "core/printable_text.h"
#include "core/string_table.h"
#include "linktest/link_report.h"
#include "probe/rating_scale.h"
#include "record/duration_text.h"
#include "record/record_csv.h"
#include "record/series_match.h"
#include "report/json_writer.h"

namespace zl {
namespace {

std::string Ms(std::optional<uint32_t> us) { return us ? MillisecondsText(*us) : std::string(); }

// Text as long as the width or longer is kept whole and gets no space after it, so a caller that
// needs a gap must allow for it in the width.
std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// "33.3%": one decimal; "0%" only when nothing was lost.
std::string LossText(uint64_t lost, uint64_t sent) {
  // Nothing sent has no loss rate; returning here also keeps the division below from a zero
  // divisor.
  if (sent == 0) return "-";
  if (lost == 0) return "0%";
  // Tenths of a percent, rounded to nearest by adding half the divisor. For 2 lost of 3 this is
  // (2000 + 1) / 3 = 667, or 66.7%. For 1 lost of 5000 it is (1000 + 2500) / 5000 = 0, which the
  // next step raises to 1, so it reads 0.1%.
  const uint64_t tenths = (lost * 1000 + sent / 2) / sent;
  // Some loss never reads as none.
  return FixedText(static_cast<int64_t>(std::max<uint64_t>(tenths, 1)), 1) + "%";
}

// "2026-12-19 14:00 +0100": the hour in the local time it was.
std::string LocalHourText(const HourFigures& hour) {
  // The recorded offset is added first, so that gmtime_r, which applies no zone, yields the wall
  // clock of that hour. An hour starting at 13:00 UTC with an offset of 3600 s reads 14:00. The
  // zone of the machine that prints plays no part.
  const time_t seconds = static_cast<time_t>(hour.start_ms / 1000 + hour.utc_offset_s);
  tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  const int offset_min = hour.utc_offset_s / 60;
  // The sign is printed on its own, so hours and minutes must come from a positive number. An
  // offset of -12600 s is -210 minutes, magnitude 210, and prints as -0330.
  const int magnitude = offset_min < 0 ? -offset_min : offset_min;
  char zone[16];
  std::snprintf(zone, sizeof zone, " %c%02d%02d", offset_min < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return std::string(text) + zone;
}

// Runs a part of the range through row; kStopped when the sink wanted no more.
template <typename Row, typename Start, typename Next, typename Each>
RecordPrint ForEach(RangeStream& range, Start start, Next next, Each each) {
  // start and next are member pointers of RangeStream and must belong to the same part. A part
  // that cannot be started counts as unreadable, not as empty.
  if (!(range.*start)()) return RecordPrint::kUnreadable;
  // One Row is reused for the whole part, so a callback must copy what it wants to keep beyond its
  // call.
  Row row;
  StreamStep step;
  while ((step = (range.*next)(&row)) == StreamStep::kRow)
    if (!each(row)) return RecordPrint::kStopped;
  // The loop ends on kDone or on a failure; only kDone means that the part was read to its end.
  return step == StreamStep::kDone ? RecordPrint::kPrinted : RecordPrint::kUnreadable;
}

// " (route watch)", " (polled)" where the head says which, or nothing.
std::string KindMark(const RecordPrintOptions& options) {
  // A watched part is marked whether or not mark_kind is set; the polled part depends on it.
  if (options.kind == SeriesKind::kWatch) return " (route watch)";
  return options.mark_kind ? " (polled)" : "";
}

// A route change's address, or what stands there when no hop answered.
std::string AddressOrNone(const std::string& address) {
  return address.empty() ? "no answer" : PrintableText(address);
}

std::string LossBeginsText(const WatchedRoute& route) {
  // Hop 0 stands for no hop at all, since hops that have a number start at 1.
  if (route.loss_begins_hop == 0) return "nowhere (no hop's loss carried on to the end)";
  std::string text = "hop " + std::to_string(route.loss_begins_hop);
  if (!route.loss_begins_address.empty())
    text += " (" + PrintableText(route.loss_begins_address) + ")";
  return text + ", carried on to every hop after it";
}

const char kCsvRouteChangesHeader[] = "time,target,hop,old_address,new_address\r\n";

// Returns from the function or lambda it stands in, which must therefore return a RecordPrint. The
// argument is evaluated once, and the do-while wrapper makes the macro one statement.
#define ZL_PRINT_PART(call)                                                          \
  do {                                                                               \
    if (const RecordPrint part = (call); part != RecordPrint::kPrinted) return part; \
  } while (false)

}  // namespace

// The head with its figures goes out first, then the hours, summaries, probes, gaps, Link Tests
// and route changes. Each section from the range is a pass of its own through ForEach. A sink that
// returns false ends the printing with kStopped, and a failed read with kUnreadable; what was sent
// before then stays sent.
RecordPrint PrintRecordText(const RecordPrintOptions& options, const SpanFigures& figures,
                            RangeStream& range, const OutputSink& out, const WatchedRoute* route) {
  const std::string& host = options.host;
  const bool watch = options.kind == SeriesKind::kWatch;
  std::string head = "Record of " + PrintableText(host) + KindMark(options) + ", " +
                     UtcTimeText(range.from_ms()) + " to " + UtcTimeText(range.to_ms()) +
                     " UTC\n\n";
  head += Pad("Sent", 10) + std::to_string(figures.sent) + " probes\n";
  head += Pad("Loss", 10) + LossText(figures.lost, figures.sent) + " (" +
          std::to_string(figures.lost) + " lost)\n";
  const std::pair<const char*, std::optional<uint32_t>> round_trips[] = {
      {"Median", figures.median_us}, {"Best", figures.best_us}, {"Worst", figures.worst_us}};
  // A figure without a value, as when no probe was answered, prints a dash without the unit.
  for (const auto& [name, us] : round_trips)
    head += Pad(name, 10) + (us ? Ms(us) + " ms" : std::string("-")) + "\n";
  const std::optional<uint32_t> jitter = figures.JitterUs();
  head += Pad("Jitter", 10) + (jitter ? Ms(jitter) + " ms" : std::string("-")) + "\n";
  head += Pad("Bursts", 10);
  // Three cases: bursts not known, nothing lost, and some loss. Single lost probes make no burst
  // but do count as a run, so a span with only such losses prints 0 bursts and a longest run of 1.
  if (!figures.bursts)
    head += "-\n";
  else if (figures.bursts->longest == 0)
    head += "0 (nothing lost)\n";
  else
    head += std::to_string(figures.bursts->bursts) +
            " (runs of two or more lost probes); longest run " +
            std::to_string(figures.bursts->longest) + "\n";
  if (route) head += Pad("Loss from", 10) + LossBeginsText(*route) + "\n";
  if (!figures.hours.empty()) {
    head += "\nBy hour (local time; round trips in ms)\n";
    head += Pad("Hour", 23) + PadLeft("Probes", 8) + PadLeft("Lost", 7) + PadLeft("Loss", 8) +
            PadLeft("Median", 10) + PadLeft("P95", 10) + "\n";
    if (!out(head)) return RecordPrint::kStopped;
    // Emptied once sent, because the note on estimated figures below is added to the same string
    // and would otherwise send the head a second time.
    head.clear();
    // The widths here repeat those of the heading above and must change together with them. The
    // star follows the last column, so it does not shift the numbers.
    for (const HourFigures& hour : figures.hours) {
      const std::string line =
          Pad(LocalHourText(hour), 23) + PadLeft(std::to_string(hour.sent), 8) +
          PadLeft(std::to_string(hour.lost), 7) + PadLeft(LossText(hour.lost, hour.sent), 8) +
          PadLeft(hour.median_us ? Ms(hour.median_us) : "-", 10) +
          PadLeft(hour.p95_us ? Ms(hour.p95_us) : "-", 10) + (hour.estimated ? " *" : "") + "\n";
      if (!out(line)) return RecordPrint::kStopped;
    }
  }
  // Without hours the note joins the unsent head; with hours it goes out alone, after the table.
  if (figures.estimated)
    head +=
        "(The median and percentiles of spans kept as summaries only, marked *, are\n"
        "estimated from the summaries' own percentiles.)\n";
  if (!head.empty() && !out(head)) return RecordPrint::kStopped;
  // The figures and hours are out by now. What follows is left out of a summary, the route changes
  // included.
  if (options.summary_only) return RecordPrint::kPrinted;

  // Which row each line belongs to: its address; the row's name beside it wherever the rows
  // found go by more than one name (an address polled under several names) or by another
  // name than the one asked for; and which recorder wrote it where several recorded the host
  // side by side. Each series' name, padded, is made once for all its rows.
  const std::vector<RangeSeries>& all_series = range.series();
  bool several_names = false;
  // Comparing with the first series is enough to find a second name. front() is reached only
  // inside the loop, so an empty list of series is no problem.
  for (const RangeSeries& series : all_series)
    several_names |= series.key.host != all_series.front().key.host;
  auto named = [&](const SeriesKey& key) {
    // A hop goes by its name beside its address, as a traced row does.
    if (watch) return key.host != key.address;
    // A polled row asked for by its recorded name or by its address needs no name beside it,
    // unless the series differ in name. If one address was polled under two names, both get
    // theirs.
    return several_names || (!SameRecordName(key.host, host) && !SameRecordName(key.address, host));
  };
  std::vector<std::string> names;
  // The column is at least 24 wide and otherwise two more than the longest name. A 15-character
  // address leaves it at 24, while a name of 30 characters makes it 32.
  size_t name_width = 24;
  bool any_named = false;
  for (const RangeSeries& series : all_series) {
    // The parts are put together in a fixed order: host name where wanted, address, hop, recorder.
    // The recorder appears only when the range has more than one lane.
    const SeriesKey& key = series.key;
    // A watched hop that never answered has no address to go by.
    std::string name = watch && key.address.empty() ? "no answer" : PrintableText(key.address);
    if (named(key)) name = PrintableText(key.host) + " " + name;
    if (key.hop > 0) name += " (hop " + std::to_string(key.hop) + ")";
    if (range.lanes() > 1) name += " [" + RecorderName(series.lane) + "]";
    name_width = std::max(name_width, name.size() + 2);
    any_named |= named(key);
    // The names are kept in the order of range.series(), because the series number in a row is
    // used as the index into this list.
    names.push_back(std::move(name));
  }
  // Padded in a second loop, since the final width is known only after the last name has been
  // measured.
  for (std::string& name : names) name = Pad(std::move(name), name_width);
  const std::string row_heading = any_named ? "Host and address" : "Address";
  // Returns a reference into names, so the list must not change while rows are being printed.
  auto row_name = [&](int series) -> const std::string& { return names[series]; };
  // The heading is sent together with the first row, so a section without rows leaves no trace.
  // The flag is set again before each of the sections that follow.
  bool first = true;
  ZL_PRINT_PART(ForEach<RangeSummary>(
      range, &RangeStream::StartSummaries, &RangeStream::NextSummary, [&](const RangeSummary& r) {
        std::string line;
        if (first) {
          first = false;
          line = "\nSummaries (round trips in ms; every probe is kept only for the recent past)\n" +
                 Pad("Start (UTC)", 24) + Pad(row_heading, name_width) + PadLeft("Span", 5) +
                 PadLeft("Probes", 8) + PadLeft("Lost", 6) + PadLeft("Min", 9) + PadLeft("P10", 9) +
                 PadLeft("P25", 9) + PadLeft("Median", 9) + PadLeft("P75", 9) + PadLeft("P90", 9) +
                 PadLeft("Max", 9) + "\n";
        }
        const IntervalSummary& s = r.summary;
        // The widths must match those of the heading: 24 for the start, the name column, then 5, 8
        // and 6, and 9 for each of the seven round trips.
        line += Pad(UtcTimeText(s.start_ms), 24) + row_name(r.series) +
                PadLeft(DurationText(s.length_ms), 5) + PadLeft(std::to_string(s.count), 8) +
                PadLeft(std::to_string(s.lost), 6);
        // The order is that of the headings from Min to Max. A missing value prints a dash, as for
        // an interval in which nothing was answered.
        for (const auto& value :
             {s.min_us, s.p10_us, s.p25_us, s.p50_us, s.p75_us, s.p90_us, s.max_us})
          line += PadLeft(value ? Ms(value) : "-", 9);
        return out(line + "\n");
      }));
  first = true;
  ZL_PRINT_PART(ForEach<RangeSample>(
      range, &RangeStream::StartSamples, &RangeStream::NextSample, [&](const RangeSample& s) {
        std::string line;
        if (first) {
          first = false;
          line =
              "\nProbes\n" + Pad("Time (UTC)", 25) + Pad(row_heading, name_width) + "Round trip\n";
        }
        line += Pad(UtcTimeText(s.time_ms), 25) + row_name(s.series);
        // A probe counts as lost when it has no round trip, whatever its status says.
        if (s.rtt_us) {
          line += Ms(s.rtt_us) + " ms\n";
        } else {
          // The number is shown in either case and the words only where there are any: a status of
          // 7 without a text would read "lost (7)".
          const std::string reason = StatusText(s.status);
          line +=
              "lost (" + std::to_string(s.status) + (reason.empty() ? "" : " " + reason) + ")\n";
        }
        return out(line);
      }));
  first = true;
  ZL_PRINT_PART(ForEach<TimeSpan>(
      range, &RangeStream::StartGaps, &RangeStream::NextGap, [&](const TimeSpan& gap) {
        // The same gaps mean different things for the two kinds of range, so the heading goes by
        // the kind.
        std::string line = first ? (watch ? "\nNot watched\n" : "\nNot polled\n") : "";
        first = false;
        line += UtcTimeText(gap.from_ms) + " to " + UtcTimeText(gap.to_ms) + "\n";
        return out(line);
      }));
  first = true;
  ZL_PRINT_PART(ForEach<LinkTestEntry>(
      range, &RangeStream::StartLinkTests, &RangeStream::NextLinkTest,
      [&](const LinkTestEntry& test) {
        std::string text = first ? "\nLink Tests\n" : "";
        first = false;
        text += Pad(UtcTimeText(test.time_ms), 25) + Pad(PrintableText(test.address), 24) +
                RatingName(test.rating) + "\n";
        // A test without a report keeps its line of time, address and rating.
        if (test.report) {
          const LinkReportParts parts = SplitLinkReport(*test.report);
          // As --report prints it: the mailbox in the title, the text
          // without the header.
          text += "Report for the support desk";
          // The header may be missing or name no mailbox; then the title stands without brackets
          // and the body is still printed.
          if (parts.header && !parts.header->mailbox.empty())
            text += " (" + PrintableText(parts.header->mailbox) + ")";
          text += ":\n" + PrintableLines(parts.body) + "\n";
        }
        return out(text);
      }));
  // Only a watched route has changes. They are already in memory, so the table is built as one
  // string and sent in one call.
  if (!route || route->changes.empty()) return RecordPrint::kPrinted;
  std::string changes = "\nRoute changes\n" + Pad("Time (UTC)", 25) + PadLeft("Hop", 4) + "  " +
                        Pad("Before", 24) + "Now\n";
  for (const RouteChange& change : route->changes)
    changes += Pad(UtcTimeText(change.time_ms), 25) + PadLeft(std::to_string(change.hop), 4) +
               "  " + Pad(AddressOrNone(change.old_address), 24) +
               AddressOrNone(change.new_address) + "\n";
  return out(changes) ? RecordPrint::kPrinted : RecordPrint::kStopped;
}

// Writes one object: host and time span, then the polled members directly inside it, then a nested
// "watch" object if there is one. Both parts go through the members lambda, so they share names
// and layout. The text leaves in blocks, which means that a read failing halfway leaves an
// unfinished document at the sink; the caller learns of it from kUnreadable.
RecordPrint PrintRecordJson(const RecordPrintOptions& options, const SpanFigures& polled_figures,
                            RangeStream& polled_range, const OutputSink& out,
                            const WatchedPrint* watch) {
  JsonWriter json;
  // Hands what was written on once there is a block of it.
  auto flush = [&](bool always) {
    // Below 16 * 1024 bytes nothing is sent and the answer is true, so the rows go on. A false
    // answer comes only from the sink. The blocks may end in the middle of an array, as they are
    // joined again by whoever reads the output.
    if (!always && json.Text().size() < 16 * 1024) return true;
    return out(json.TakeText());
  };
  // The members a range gives: its figures, its hours and (unless summary_only) its rows.
  auto members = [&](const SpanFigures& figures, RangeStream& range,
                     bool link_tests) -> RecordPrint {
    // The value is in microseconds and is written with three decimals as milliseconds: 12345
    // becomes 12.345. The key is written even without a value, so a reader finds the same members
    // in each row.
    auto optional_ms = [&](const char* name, std::optional<uint32_t> us) {
      json.Key(name);
      if (us)
        json.Fixed(*us, 3);
      else
        json.Null();
    };
    auto loss_percent = [&](uint64_t lost, uint64_t sent) {
      json.Key("loss_percent");
      // Null where nothing was sent, which also avoids dividing by zero. Unlike in the text
      // output, a tiny loss is not raised to 0.1: 1 of 5000 is written as zero, with the exact
      // count beside it in "lost".
      if (sent == 0)
        json.Null();
      else
        json.Fixed(static_cast<int64_t>((lost * 1000 + sent / 2) / sent), 1);
    };
    // Runs of two or more lost probes, and the longest run (of one or more); null where not kept.
    auto bursts_fields = [&](const std::optional<LossBursts>& bursts) {
      // Both keys are written either way. Null says that the runs are not known, which differs
      // from 0 for a span without such losses.
      json.Key("loss_bursts");
      if (bursts)
        json.Number(static_cast<int64_t>(bursts->bursts));
      else
        json.Null();
      json.Key("longest_loss_run");
      if (bursts)
        json.Number(static_cast<int64_t>(bursts->longest));
      else
        json.Null();
    };
    auto series_fields = [&](int index) {
      // The index comes from a row of this same range; a row of the other range would pick the
      // wrong series.
      const SeriesKey& key = range.series()[index].key;
      json.Key("host");
      json.String(key.host);
      json.Key("address");
      json.String(key.address);
      json.Key("hop");
      if (key.hop > 0)
        json.Number(key.hop);
      else
        json.Null();
      // What the row was probed for, where the record knows it, and which of the programs that
      // recorded the host side by side wrote it (1 when only one did).
      for (const auto& [name, value] : {std::pair{"entry", &key.entry}, {"target", &key.target}}) {
        json.Key(name);
        if (value->empty())
          json.Null();
        else
          json.String(*value);
      }
      json.Key("recorder");
      json.Number(range.series()[index].lane + 1);
    };
    json.Key("figures");
    json.BeginObject();
    json.Key("sent");
    json.Number(static_cast<int64_t>(figures.sent));
    json.Key("lost");
    json.Number(static_cast<int64_t>(figures.lost));
    loss_percent(figures.lost, figures.sent);
    optional_ms("median_ms", figures.median_us);
    optional_ms("best_ms", figures.best_us);
    optional_ms("worst_ms", figures.worst_us);
    optional_ms("jitter_ms", figures.JitterUs());
    bursts_fields(figures.bursts);
    json.Key("estimated");
    json.Bool(figures.estimated);
    json.EndObject();
    json.Key("hours");
    json.BeginArray();
    for (const HourFigures& hour : figures.hours) {
      json.BeginObject();
      json.Key("start");
      json.String(IsoUtcTime(hour.start_ms));
      json.Key("local");
      json.String(LocalHourText(hour));
      json.Key("sent");
      json.Number(static_cast<int64_t>(hour.sent));
      json.Key("lost");
      json.Number(static_cast<int64_t>(hour.lost));
      loss_percent(hour.lost, hour.sent);
      optional_ms("median_ms", hour.median_us);
      optional_ms("p95_ms", hour.p95_us);
      json.Key("estimated");
      json.Bool(hour.estimated);
      json.EndObject();
      // Checked after each hour as well as after each row, so a long span does not pile up in
      // memory and a closed output is noticed early.
      if (!flush(false)) return RecordPrint::kStopped;
    }
    json.EndArray();
    // In a summary these keys are left out entirely; an empty array, by contrast, says that the
    // part was read and had no rows.
    if (!options.summary_only) {
      json.Key("samples");
      json.BeginArray();
      // Inside this lambda the macro returns from members, and the ZL_PRINT_PART around the call
      // to members then carries the outcome on to the caller.
      ZL_PRINT_PART(ForEach<RangeSample>(range, &RangeStream::StartSamples,
                                         &RangeStream::NextSample, [&](const RangeSample& s) {
                                           json.BeginObject();
                                           json.Key("time");
                                           json.String(IsoUtcTime(s.time_ms));
                                           series_fields(s.series);
                                           optional_ms("rtt_ms", s.rtt_us);
                                           json.Key("status");
                                           json.Number(s.status);
                                           json.EndObject();
                                           return flush(false);
                                         }));
      json.EndArray();
      json.Key("summaries");
      json.BeginArray();
      ZL_PRINT_PART(ForEach<RangeSummary>(range, &RangeStream::StartSummaries,
                                          &RangeStream::NextSummary, [&](const RangeSummary& r) {
                                            const IntervalSummary& s = r.summary;
                                            json.BeginObject();
                                            json.Key("start");
                                            json.String(IsoUtcTime(s.start_ms));
                                            series_fields(r.series);
                                            json.Key("interval_s");
                                            // Whole seconds by integer division: 300000 ms gives
                                            // 300, and a remainder below a second would be
                                            // dropped.
                                            json.Number(s.length_ms / 1000);
                                            json.Key("count");
                                            json.Number(s.count);
                                            json.Key("lost");
                                            json.Number(s.lost);
                                            optional_ms("min_ms", s.min_us);
                                            optional_ms("p10_ms", s.p10_us);
                                            optional_ms("p25_ms", s.p25_us);
                                            optional_ms("median_ms", s.p50_us);
                                            optional_ms("p75_ms", s.p75_us);
                                            optional_ms("p90_ms", s.p90_us);
                                            optional_ms("max_ms", s.max_us);
                                            // Worked out from the summary when it is printed, not
                                            // read from a field of its own as the values above
                                            // are.
                                            optional_ms("jitter_ms", SummaryJitterUs(s));
                                            bursts_fields(s.bursts);
                                            json.EndObject();
                                            return flush(false);
                                          }));
      json.EndArray();
      json.Key("gaps");
      json.BeginArray();
      ZL_PRINT_PART(ForEach<TimeSpan>(range, &RangeStream::StartGaps, &RangeStream::NextGap,
                                      [&](const TimeSpan& gap) {
                                        json.BeginObject();
                                        json.Key("from");
                                        json.String(IsoUtcTime(gap.from_ms));
                                        json.Key("to");
                                        json.String(IsoUtcTime(gap.to_ms));
                                        json.EndObject();
                                        return flush(false);
                                      }));
      json.EndArray();
      // The watched part is called with false and ends here, so Link Tests appear once, among the
      // polled members.
      if (!link_tests) return RecordPrint::kPrinted;
      json.Key("link_tests");
      json.BeginArray();
      ZL_PRINT_PART(ForEach<LinkTestEntry>(range, &RangeStream::StartLinkTests,
                                           &RangeStream::NextLinkTest,
                                           [&](const LinkTestEntry& test) {
                                             json.BeginObject();
                                             json.Key("time");
                                             json.String(IsoUtcTime(test.time_ms));
                                             json.Key("host");
                                             json.String(test.host);
                                             json.Key("address");
                                             json.String(test.address);
                                             json.Key("rating");
                                             json.Number(test.rating);
                                             json.Key("rating_name");
                                             json.String(RatingName(test.rating));
                                             // The report as its parts: the header's fields on
                                             // their own, its text without them.
                                             std::optional<LinkReportParts> parts;
                                             // Without a report parts stays empty, and mailbox,
                                             // route_hosts and report all become null. With a
                                             // report that has no header, only the first two do.
                                             if (test.report) parts = SplitLinkReport(*test.report);
                                             const bool header = parts && parts->header;
                                             json.Key("mailbox");
                                             if (header && !parts->header->mailbox.empty())
                                               json.String(parts->header->mailbox);
                                             else
                                               json.Null();
                                             json.Key("route_hosts");
                                             if (header)
                                               json.Number(parts->header->route_host_count);
                                             else
                                               json.Null();
                                             json.Key("report");
                                             // Line ends are brought to a plain newline, so the
                                             // JSON string does not depend on how the report was
                                             // stored.
                                             if (parts)
                                               json.String(WithLineEnds(parts->body, "\n"));
                                             else
                                               json.Null();
                                             json.EndObject();
                                             return flush(false);
                                           }));
      json.EndArray();
    }
    return RecordPrint::kPrinted;
  };
  json.BeginObject();
  json.Key("host");
  json.String(options.host);
  json.Key("from");
  // The span is taken from the polled range and stands for both parts, so the caller has to open
  // the watched range over the same span.
  json.String(IsoUtcTime(polled_range.from_ms()));
  json.Key("to");
  json.String(IsoUtcTime(polled_range.to_ms()));
  ZL_PRINT_PART(members(polled_figures, polled_range, true));
  // Only where the watch probed toward the host: a record of polling alone reads as it did.
  if (watch) {
    json.Key("watch");
    json.BeginObject();
    json.Key("kind");
    json.String("watch");
    ZL_PRINT_PART(members(watch->figures, watch->range, false));
    // The route comes ready from the caller and is not read from the range, so writing it cannot
    // end in kUnreadable.
    const WatchedRoute& route = watch->route;
    if (!options.summary_only) {
      json.Key("route_changes");
      json.BeginArray();
      for (const RouteChange& change : route.changes) {
        json.BeginObject();
        json.Key("time");
        json.String(IsoUtcTime(change.time_ms));
        json.Key("target");
        json.String(change.target);
        json.Key("hop");
        json.Number(change.hop);
        // An empty address means that no hop answered at that place before or after the change; it
        // is written as null.
        for (const auto& [name, value] : {std::pair{"old_address", &change.old_address},
                                          {"new_address", &change.new_address}}) {
          json.Key(name);
          if (value->empty())
            json.Null();
          else
            json.String(*value);
        }
        json.EndObject();
        if (!flush(false)) return RecordPrint::kStopped;
      }
      json.EndArray();
    }
    json.Key("loss_begins_hop");
    // Hop 0 means that loss begins nowhere and becomes null. These two keys are written in a
    // summary as well.
    if (route.loss_begins_hop > 0)
      json.Number(route.loss_begins_hop);
    else
      json.Null();
    json.Key("loss_begins_address");
    if (route.loss_begins_address.empty())
      json.Null();
    else
      json.String(route.loss_begins_address);
    json.EndObject();
  }
  json.EndObject();
  // Sends whatever is left, however short. Without this a small document, which never filled a
  // block, would not be written at all.
  return flush(true) ? RecordPrint::kPrinted : RecordPrint::kStopped;
}

// Writes up to three tables, parted by blank lines: probes, summaries and route changes. Figures,
// gaps and Link Tests have no table here. A route passed in marks the rows as watched and adds the
// third table; without one the lines keep their plain columns.
RecordPrint PrintRecordCsv(RangeStream& range, const OutputSink& out, const WatchedRoute* route) {
  // A watched route's lines end in its kind: each line's CR LF gives way to it.
  auto kinded = [&](std::string line) {
    // The kind goes in just before the line end: "a,b\r\n" has 5 characters, so ",watch" is
    // inserted at 3 and gives "a,b,watch\r\n". A line without that ending is left as it is.
    if (route && line.ends_with("\r\n")) line.insert(line.size() - 2, ",watch");
    return line;
  };
  const std::string kind_header = route ? ",kind\r\n" : "\r\n";
  // Cuts the last two characters off without looking at them, so a header passed here must end in
  // CR LF.
  auto header = [&](std::string_view plain) {
    return std::string(plain.substr(0, plain.size() - 2)) + kind_header;
  };
  // The header of the probes goes out even if no probe follows, so the output begins with the same
  // table in any case.
  if (!out(header(kCsvProbesHeader))) return RecordPrint::kStopped;
  std::vector<std::string> cells;
  // The cells that are the same for all rows of a series are made once, in the order of
  // range.series(), and then picked by the row's series number.
  for (const RangeSeries& series : range.series()) cells.push_back(CsvSeriesCells(series.key));
  ZL_PRINT_PART(ForEach<RangeSample>(
      range, &RangeStream::StartSamples, &RangeStream::NextSample,
      [&](const RangeSample& s) { return out(kinded(CsvSampleLine(cells[s.series], s))); }));
  bool first = true;
  ZL_PRINT_PART(ForEach<RangeSummary>(
      range, &RangeStream::StartSummaries, &RangeStream::NextSummary, [&](const RangeSummary& r) {
        std::string line;
        if (first) {
          first = false;
          // The blank line and the second header come with the first summary; without summaries
          // neither is written.
          line = "\r\n" + header(kCsvSummariesHeader);
        }
        return out(line + kinded(CsvSummaryLine(range.series()[r.series].key, r.summary)));
      }));
  // This table has its own header and no kind column, as route changes come from the watch alone.
  // Target and addresses pass through CsvField, while time and hop are generated here and need no
  // quoting.
  if (!route || route->changes.empty()) return RecordPrint::kPrinted;
  std::string table = std::string("\r\n") + kCsvRouteChangesHeader;
  for (const RouteChange& change : route->changes)
    table += IsoUtcTime(change.time_ms) + "," + CsvField(change.target) + "," +
             std::to_string(change.hop) + "," + CsvField(change.old_address) + "," +
             CsvField(change.new_address) + "\r\n";
  return out(table) ? RecordPrint::kPrinted : RecordPrint::kStopped;
}

}  // namespace zl
