// What the record holds: the polling engine's probes, when polling ran, and the Link Tests, as
// plain values that the polling thread hands over and that queries give back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zl {

// One probe of a polled row.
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
};

// A Link Test as it ended.
struct LinkTestEntry {
  int64_t time_ms = 0;
  std::string host;
  std::string address;
  int rating = 0;  // the rating scale's 0 (excellent) .. 7 (no answer)
  std::optional<std::string> report;  // the report's text, when the test wrote one
};

// The row a sample belongs to: one line of a chart.
struct SeriesKey {
  std::string host;
  std::string address;
  int hop = 0;
  std::string entry = {};  // as RecordSample's
  std::string target = {};
  bool operator==(const SeriesKey&) const = default;
};

}  // namespace zl
