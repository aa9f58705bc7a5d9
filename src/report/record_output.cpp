#include "report/record_output.h"

#include <string_view>

#include "core/string_table.h"
#include "probe/rating_scale.h"
#include "record/duration_text.h"
#include "record/series_match.h"
#include "report/json_writer.h"
#include "report/printable_text.h"

namespace zl {
namespace {

std::string UtcTime(int64_t time_ms, bool iso) {
  return iso ? IsoUtcTime(time_ms) : UtcTimeText(time_ms);
}

std::string Ms(std::optional<uint32_t> us) { return us ? MillisecondsText(*us) : std::string(); }

std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

std::string RecordJson(const std::string& host, const RecordRange& range) {
  JsonWriter json;
  auto optional_ms = [&](const char* name, std::optional<uint32_t> us) {
    json.Key(name);
    if (us)
      json.Fixed(*us, 3);
    else
      json.Null();
  };
  auto series_fields = [&](int index) {
    const SeriesKey& key = range.series[index].key;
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
    json.Number(range.series[index].lane + 1);
  };
  json.BeginObject();
  json.Key("host");
  json.String(host);
  json.Key("from");
  json.String(IsoUtcTime(range.from_ms));
  json.Key("to");
  json.String(IsoUtcTime(range.to_ms));
  json.Key("samples");
  json.BeginArray();
  for (const RangeSample& s : range.samples) {
    json.BeginObject();
    json.Key("time");
    json.String(IsoUtcTime(s.time_ms));
    series_fields(s.series);
    optional_ms("rtt_ms", s.rtt_us);
    json.Key("status");
    json.Number(s.status);
    json.EndObject();
  }
  json.EndArray();
  json.Key("summaries");
  json.BeginArray();
  for (const RangeSummary& r : range.summaries) {
    const IntervalSummary& s = r.summary;
    json.BeginObject();
    json.Key("start");
    json.String(IsoUtcTime(s.start_ms));
    series_fields(r.series);
    json.Key("interval_s");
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
    json.EndObject();
  }
  json.EndArray();
  json.Key("gaps");
  json.BeginArray();
  for (const TimeSpan& gap : range.gaps) {
    json.BeginObject();
    json.Key("from");
    json.String(IsoUtcTime(gap.from_ms));
    json.Key("to");
    json.String(IsoUtcTime(gap.to_ms));
    json.EndObject();
  }
  json.EndArray();
  json.Key("link_tests");
  json.BeginArray();
  for (const LinkTestEntry& test : range.link_tests) {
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
    json.Key("report");
    if (test.report)
      json.String(*test.report);
    else
      json.Null();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text() + "\n";
}

std::string RecordText(const std::string& host, const RecordRange& range) {
  std::string out = "Record of " + PrintableText(host) + ", " + UtcTime(range.from_ms, false) +
                    " to " + UtcTime(range.to_ms, false) + " UTC\n";
  // Which row each line belongs to: its address; the row's name beside it wherever the rows
  // found go by more than one name (an address polled under several names) or by another
  // name than the one asked for; and which recorder wrote it where several recorded the host
  // side by side.
  bool several_names = false;
  for (const RangeSeries& s : range.series)
    several_names |= s.key.host != range.series.front().key.host;
  auto named = [&](const SeriesKey& key) {
    return several_names || (!SameRecordName(key.host, host) && !SameRecordName(key.address, host));
  };
  auto row_name = [&](int series) {
    const SeriesKey& key = range.series[series].key;
    std::string name = PrintableText(key.address);
    if (named(key)) name = PrintableText(key.host) + " " + name;
    if (key.hop > 0) name += " (hop " + std::to_string(key.hop) + ")";
    if (range.lanes > 1) name += " [" + RecorderName(range.series[series].lane) + "]";
    return name;
  };
  size_t name_width = 24;
  bool any_named = false;
  for (size_t s = 0; s < range.series.size(); ++s) {
    name_width = std::max(name_width, row_name(static_cast<int>(s)).size() + 2);
    any_named |= named(range.series[s].key);
  }
  const std::string row_heading = any_named ? "Host and address" : "Address";
  if (!range.summaries.empty()) {
    out += "\nSummaries (round trips in ms; every probe is kept only for the recent past)\n";
    out += Pad("Start (UTC)", 24) + Pad(row_heading, name_width) + PadLeft("Span", 5) +
           PadLeft("Probes", 8) + PadLeft("Lost", 6) + PadLeft("Min", 9) + PadLeft("P10", 9) +
           PadLeft("P25", 9) + PadLeft("Median", 9) + PadLeft("P75", 9) + PadLeft("P90", 9) +
           PadLeft("Max", 9) + "\n";
    for (const RangeSummary& r : range.summaries) {
      const IntervalSummary& s = r.summary;
      out += Pad(UtcTime(s.start_ms, false), 24) + Pad(row_name(r.series), name_width) +
             PadLeft(DurationText(s.length_ms), 5) + PadLeft(std::to_string(s.count), 8) +
             PadLeft(std::to_string(s.lost), 6);
      for (const auto& value : {s.min_us, s.p10_us, s.p25_us, s.p50_us, s.p75_us, s.p90_us,
                                s.max_us})
        out += PadLeft(value ? Ms(value) : "-", 9);
      out += "\n";
    }
  }
  if (!range.samples.empty()) {
    out += "\nProbes\n";
    out += Pad("Time (UTC)", 25) + Pad(row_heading, name_width) + "Round trip\n";
    for (const RangeSample& s : range.samples) {
      out += Pad(UtcTime(s.time_ms, false), 25) + Pad(row_name(s.series), name_width);
      if (s.rtt_us) {
        out += Ms(s.rtt_us) + " ms\n";
      } else {
        const std::string reason = StatusText(s.status);
        out += "lost (" + std::to_string(s.status) + (reason.empty() ? "" : " " + reason) + ")\n";
      }
    }
  }
  if (!range.gaps.empty()) {
    out += "\nNot polled\n";
    for (const TimeSpan& gap : range.gaps)
      out += UtcTime(gap.from_ms, false) + " to " + UtcTime(gap.to_ms, false) + "\n";
  }
  if (!range.link_tests.empty()) {
    out += "\nLink Tests\n";
    for (const LinkTestEntry& test : range.link_tests) {
      out += Pad(UtcTime(test.time_ms, false), 25) + Pad(PrintableText(test.address), 24) +
             RatingName(test.rating) + "\n";
      if (test.report) out += PrintableLines(*test.report) + "\n";
    }
  }
  return out;
}

}  // namespace zl
