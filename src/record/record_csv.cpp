#include "record/record_csv.h"

#include <cstdio>
#include <ctime>

namespace zl {
namespace {

std::string UtcTime(int64_t time_ms, bool iso) {
  int64_t seconds = time_ms / 1000;
  int64_t ms = time_ms % 1000;
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  const time_t t = static_cast<time_t>(seconds);
  tm parts{};
  gmtime_r(&t, &parts);
  char text[64];
  std::strftime(text, sizeof text, iso ? "%Y-%m-%dT%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &parts);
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
  std::snprintf(text, sizeof text, "%u.%03u", us / 1000, us % 1000);
  return text;
}

std::string CsvField(std::string_view bytes) {
  if (bytes.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(bytes);
  std::string out = "\"";
  for (char c : bytes) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string RecordCsv(const RecordRange& range) {
  std::string out = "time,host,address,hop,rtt_ms,status\r\n";
  for (const RangeSample& s : range.samples) {
    const SeriesKey& key = range.series[s.series].key;
    out += IsoUtcTime(s.time_ms) + ',' + CsvField(key.host) + ',' + CsvField(key.address) + ',' +
           HopText(key.hop) + ',' + Ms(s.rtt_us) + ',' + std::to_string(s.status) + "\r\n";
  }
  if (!range.summaries.empty()) {
    out +=
        "\r\nstart,host,address,hop,interval_s,count,lost,min_ms,p10_ms,p25_ms,median_ms,p75_ms,"
        "p90_ms,max_ms\r\n";
    for (const RangeSummary& r : range.summaries) {
      const SeriesKey& key = range.series[r.series].key;
      const IntervalSummary& s = r.summary;
      out += IsoUtcTime(s.start_ms) + ',' + CsvField(key.host) + ',' + CsvField(key.address) +
             ',' + HopText(key.hop) + ',' + std::to_string(s.length_ms / 1000) + ',' +
             std::to_string(s.count) + ',' + std::to_string(s.lost);
      for (const auto& value : {s.min_us, s.p10_us, s.p25_us, s.p50_us, s.p75_us, s.p90_us,
                                s.max_us})
        out += ',' + Ms(value);
      out += "\r\n";
    }
  }
  return out;
}

}  // namespace zl
