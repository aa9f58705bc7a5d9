/*
 * Builds CSV text for probes and summaries, one line at a time, and RecordCsv strings these lines
 * into the whole export. Text cells go through CsvField, while times, round trips and counts are
 * formatted here and need no quoting. The column order lives both in the header constants and in
 * the line builders, so the two must change together. A missing value becomes an empty cell, which
 * keeps the later columns in place.
 */
#include "record/record_csv.h"

#include <climits>
#include <cstdio>
#include <ctime>

#include "core/printable_text.h"

namespace zl {
namespace {

std::string UtcTime(int64_t time_ms, bool iso) {
  int64_t seconds = time_ms / 1000;
  int64_t ms = time_ms % 1000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 ms becomes second -1
  // and 999 ms.
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  // Rows of one second come together (every hop's probe of a round): its text is made once.
  thread_local int64_t cached_seconds[2] = {INT64_MIN, INT64_MIN};
  // One slot for each format, picked by iso, so that the two do not overwrite each other's text.
  // Being per thread, the cache needs no lock.
  thread_local char cached_text[2][64];
  char* text = cached_text[iso];
  if (cached_seconds[iso] != seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    gmtime_r(&t, &parts);
    std::strftime(text, sizeof cached_text[0], iso ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S",
                  &parts);
    cached_seconds[iso] = seconds;
  }
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(ms));
  return std::string(text) + millis + (iso ? "Z" : "");
}

std::string Ms(std::optional<uint32_t> us) { return us ? MillisecondsText(*us) : std::string(); }

std::string HopText(int hop) { return hop > 0 ? std::to_string(hop) : std::string(); }

}  // namespace

std::string IsoUtcTime(int64_t time_ms) { return UtcTime(time_ms, true); }
std::string UtcTimeText(int64_t time_ms) { return UtcTime(time_ms, false); }

std::string MillisecondsText(uint32_t us) {
  char text[24];
  // The remainder is padded to three digits: 1005 gives "1.005", not "1.5".
  std::snprintf(text, sizeof text, "%u.%03u", us / 1000, us % 1000);
  return text;
}

// Digits are required on both sides of a point, so "5." and ".5" are refused, as are "" and "1e5".
// For "-1+2" the scan stops at the second sign, short of the end, and the answer is false.
bool IsCsvNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t integer_from = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == integer_from) return false;
  if (i < text.size() && text[i] == '.') {
    const size_t fraction_from = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == fraction_from) return false;
  }
  return i == text.size();
}

std::string CsvField(std::string_view bytes) {
  std::string text = PrintableText(bytes);
  // OWASP's advice against formula injection; a tab or CR cannot lead after the escaping
  // above, but stays on the list should that ever change.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
      !IsCsvNumber(text))
    text.insert(0, 1, '\'');
  // Checked after the escaping and the "'" prefix, so the quotes enclose the final text: -a,b
  // becomes "'-a,b" with the quotes around it.
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

const char kCsvProbesHeader[] = "time,host,address,hop,rtt_ms,status\r\n";
const char kCsvSummariesHeader[] =
    "start,host,address,hop,interval_s,count,lost,min_ms,p10_ms,p25_ms,median_ms,p75_ms,"
    "p90_ms,max_ms,jitter_ms,loss_bursts,longest_loss_run\r\n";

// Carries its own commas at both ends, so a caller adds none between the time, these cells and the
// round trip.
std::string CsvSeriesCells(const SeriesKey& key) {
  return ',' + CsvField(key.host) + ',' + CsvField(key.address) + ',' + HopText(key.hop) + ',';
}

// A lost probe leaves its round trip empty but still has its status.
std::string CsvSampleLine(std::string_view series_cells, const RangeSample& s) {
  std::string line = IsoUtcTime(s.time_ms);
  line += series_cells;
  line += Ms(s.rtt_us);
  line += ',';
  line += std::to_string(s.status);
  line += "\r\n";
  return line;
}

// Builds the series' cells anew on each call; for many probes of one series, make them once and
// use the other overload.
std::string CsvSampleLine(const SeriesKey& key, const RangeSample& s) {
  return CsvSampleLine(CsvSeriesCells(key), s);
}

std::string CsvSummaryLine(const SeriesKey& key, const IntervalSummary& s) {
  std::string out = IsoUtcTime(s.start_ms) + ',' + CsvField(key.host) + ',' +
                    CsvField(key.address) + ',' + HopText(key.hop) + ',' +
                    std::to_string(s.length_ms / 1000) + ',' + std::to_string(s.count) + ',' +
                    std::to_string(s.lost);
  // This order has to match min_ms to max_ms in kCsvSummariesHeader.
  for (const auto& value : {s.min_us, s.p10_us, s.p25_us, s.p50_us, s.p75_us, s.p90_us, s.max_us})
    out += ',' + Ms(value);
  out += ',' + Ms(SummaryJitterUs(s));
  // Without bursts two empty cells are still written, so that the row keeps the header's 17
  // columns.
  if (s.bursts)
    out += ',' + std::to_string(s.bursts->bursts) + ',' + std::to_string(s.bursts->longest);
  else
    out += ",,";
  return out + "\r\n";
}

std::optional<uint32_t> SummaryJitterUs(const IntervalSummary& s) {
  return s.jitter ? s.jitter->RoundedMeanUs() : std::nullopt;
}

// The probes' header is written even when there are no samples. Each row's series indexes
// range.series unchecked, so it must be in range.
std::string RecordCsv(const RecordRange& range) {
  std::string out = kCsvProbesHeader;
  for (const RangeSample& s : range.samples) out += CsvSampleLine(range.series[s.series].key, s);
  if (!range.summaries.empty()) {
    out += "\r\n";
    out += kCsvSummariesHeader;
    for (const RangeSummary& r : range.summaries)
      out += CsvSummaryLine(range.series[r.series].key, r.summary);
  }
  return out;
}

}  // namespace zl
