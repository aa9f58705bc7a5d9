// What the record holds: the polling engine's and the route watch's probes, when each ran, the
// Link Tests and the route changes, as plain values that the threads that measured them hand
// over and that queries give back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zl {

// Who probed a series: the numbers are the record's (series.kind, span.kind).
enum class SeriesKind : uint8_t {
  kPolled = 0,  // polling a row of the list
  kWatch = 1,   // the route watch, every hop of a route at once
};

// One probe of a polled row, or of a watched hop. A watch's sample: host is the hop's name or
// its address, address the address that answered (empty for a lost probe of a hop that never
// answered), hop its number, entry and target what is watched.
struct RecordSample {
  int64_t time_ms = 0;  // when it was sent: milliseconds since 1970, UTC
  std::string host;     // the row's host name, as the list shows it (any bytes)
  std::string address;  // the address probed
  int hop = 0;          // the row's hop number in a trace; 0 for none
  // What the list was probed for: the drop-down's entry the player chose ("Iron Coast
  // (ironcoast.morvane.example)", or a host as typed) and the host taken out of it. Empty when
  // not known (a record from before they were kept).
  std::string entry = {};
  std::string target = {};
  // The round trip in microseconds; nullopt when the probe was lost.
  std::optional<uint32_t> rtt_us;
  uint32_t status = 0;  // the echo status (0 for a reply; 11010 for a time-out, ...)
  SeriesKind kind = SeriesKind::kPolled;
};

// A Link Test as it ended.
struct LinkTestEntry {
  int64_t time_ms = 0;
  std::string host;
  std::string address;
  int rating = 0;                     // the rating scale's 0 (excellent) .. 7 (no answer)
  std::optional<std::string> report;  // the report's text, when the test wrote one
};

// The row a sample belongs to: one line of a chart.
struct SeriesKey {
  std::string host;
  std::string address;
  int hop = 0;
  std::string entry = {};  // as RecordSample's
  std::string target = {};
  SeriesKind kind = SeriesKind::kPolled;
  bool operator==(const SeriesKey&) const = default;
};

// A watched route's hop answered from another address than before (an address empty: no answer
// there, before or now).
struct RouteChange {
  int64_t time_ms = 0;
  std::string entry;  // what is watched, as RecordSample's
  std::string target;
  int hop = 0;
  std::string old_address;
  std::string new_address;
  bool operator==(const RouteChange&) const = default;
};

// What a span of the record ran for: polling (entry and target empty unless the poller names
// them) or a route watch of entry and target; written when the span starts.
struct SpanSource {
  SeriesKind kind = SeriesKind::kPolled;
  std::string entry = {};
  std::string target = {};
  std::string machine = {};        // this machine's name; empty: the record asks the system
  std::string local_address = {};  // the local address the probes went out from, when known
  bool operator==(const SpanSource&) const = default;
};

// A span as the record holds it: from start to where the record last wrote while it ran.
struct RecordSpan {
  int64_t start_ms = 0;
  int64_t end_ms = 0;
  SpanSource source;
  bool operator==(const RecordSpan&) const = default;
};

}  // namespace zl
