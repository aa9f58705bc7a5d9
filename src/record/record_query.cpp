/*
 * Builds queries for a host's span and runs them through a RecordReader. ReadRecordQuery and
 * RecordedHostsAt each open a reader for the one call and return plain values that outlive it,
 * while StreamRecordQuery borrows the caller's, which must stay open as long as the stream is
 * read.
 */
#include "record/record_query.h"

#include <utility>

namespace zl {

RecordQuery RecordQuery::Chart(std::string host, int lane, TimeSpan span) {
  return RecordQuery{std::move(host), lane, span, ChartDetailFor(span.to_ms - span.from_ms), {}};
}

RecordQuery RecordQuery::Finest(std::string host, std::optional<int> lane, TimeSpan span) {
  return RecordQuery{std::move(host), lane, span, RangeDetail::kFinest, {}};
}

RecordQuery RecordQuery::Since(std::string host, int64_t since_ms, int64_t now_ms) {
  // since_ms is a length, not a time. The range excludes its end, hence the 1: now 10000 and since
  // 3000 give [7000, 10001).
  return Finest(std::move(host), std::nullopt, TimeSpan{now_ms - since_ms, now_ms + 1});
}

RecordAnswer ReadRecordQuery(const std::string& path, const RecordQuery& query) {
  RecordAnswer answer;
  answer.lane = query.lane;
  RecordReader reader;
  answer.opened = reader.Open(path, RecordReadMode::kBesideWriter);
  if (answer.opened != RecordOpenResult::kOk) {
    answer.error = reader.ErrorMessage();
    return answer;
  }
  // A run that recorded nothing of this host leaves the query's lane in force.
  if (query.own_run)
    if (const auto own = reader.LaneOf(query.host, *query.own_run)) answer.lane = *own;
  answer.range =
      reader.Range(query.host, query.span.from_ms, query.span.to_ms, query.detail, answer.lane);
  if (!answer.range) answer.error = reader.ErrorMessage();
  return answer;
}

// Goes by query.lane alone: own_run is not looked up here.
std::optional<RangeStream> StreamRecordQuery(RecordReader& reader, const RecordQuery& query) {
  return reader.OpenRange(query.host, query.span.from_ms, query.span.to_ms, query.detail,
                          query.lane);
}

std::vector<RecordedHost> RecordedHostsAt(const std::string& path) {
  RecordReader reader;
  if (reader.Open(path, RecordReadMode::kBesideWriter) != RecordOpenResult::kOk) return {};
  auto hosts = reader.Hosts();
  return hosts ? std::move(*hosts) : std::vector<RecordedHost>{};
}

}  // namespace zl
