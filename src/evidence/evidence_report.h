// The support desk's report of a span of the record: who was probed from where and when, how the
// link rated over the span, the server's figures and every hop's, the route's changes, the
// longest loss bursts and the Link Tests, and the charts' models for its pictures. A plain value,
// gathered from the record once; the text and HTML forms are written from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/record_chart.h"
#include "record/record_reader.h"
#include "record/route_chart.h"

namespace zl {

// A series' figures over the span. Jitter and bursts are nullopt where a summary made before they
// were kept covers part of it; the median is an estimate where summaries alone cover part of it.
struct EvidenceFigures {
  uint64_t sent = 0, lost = 0;
  std::optional<uint32_t> median_us, best_us, worst_us, jitter_us;
  std::optional<uint64_t> longest_burst;  // lost probes in a row
  bool estimated = false;
  double LossPercent() const { return sent ? 100.0 * static_cast<double>(lost) / sent : 0.0; }
};

struct EvidenceHop {
  int hop = 0;
  std::vector<std::string> addresses;  // every address it answered from, first one first
  std::vector<std::string> names;      // each address's name (the address where it has none)
  EvidenceFigures figures;
  bool loss_begins = false;   // the first hop whose loss carries on to the server
  bool rate_limited = false;  // it lost, but the hops after it did not: harmless
};

// A run of lost probes of the server, in time order of its start.
struct EvidenceBurst {
  int64_t from_ms = 0;  // the first lost probe (an interval's start where only summaries tell)
  int64_t to_ms = 0;    // the last lost probe
  uint64_t lost = 0;
  bool operator==(const EvidenceBurst&) const = default;
};

// One hour of local time, as --record's table of hours has it.
struct EvidenceHour {
  int64_t start_ms = 0;  // the hour's start, UTC
  uint64_t sent = 0, lost = 0;
  std::optional<uint32_t> median_us, worst_us;
};

inline constexpr int kEvidenceRatings = 8;  // the rating scale's 0 .. 7 (no answer)

struct EvidenceReport {
  std::string host;  // as it was asked for
  std::string target_address;
  std::string machine;             // this machine's name, as the record kept it
  std::string local_address;       // the address the probes went out from
  int64_t from_ms = 0, to_ms = 0;  // the span, to_ms exclusive
  std::string version;             // the program's
  // The span's rating, its median round trip with its loss weighed in as polling rates a row
  // (kRatingNoAnswer: nothing answered), and the share of the span's probed time spent in each
  // rating (each of the chart's intervals rated the same way).
  int verdict_rating = 0;
  double rating_share[kEvidenceRatings] = {};
  EvidenceFigures server;
  std::vector<EvidenceHop> hops;    // hop 1 first; empty: no route was traced in the span
  int loss_begins_hop = 0;          // 0: nowhere
  std::string loss_begins_address;  // the address that hop lost at (route_marks.h LostAtAddress)
  std::vector<RouteChangeMark> route_changes;
  std::vector<EvidenceBurst> bursts;  // the longest, longest first (at most kEvidenceBursts)
  std::vector<EvidenceHour> hours;
  std::vector<LinkTestEntry> link_tests;
  RecordChart timeline;  // the server's
  RouteChart route;      // the route's lanes
  bool empty() const { return server.sent == 0; }
};

inline constexpr size_t kEvidenceBursts = 5;
// How many intervals the pictures cut the span into at most.
inline constexpr int kEvidenceIntervals = 120;

struct EvidenceRequest {
  std::string host;
  TimeSpan span;
  std::string version;
};

// Builds the report from what was read of the record: the server's range, the route's (nullopt:
// no route to the host), the spans that reach into the span (for the machine and its address).
EvidenceReport BuildEvidence(const EvidenceRequest& request, const RecordRange& server,
                             const std::optional<RouteRange>& route,
                             const std::vector<RecordSpan>& spans);

// Reads the span of the host from an open reader and builds the report; nullopt when the record
// could not be read (the reader's ErrorMessage says why).
std::optional<EvidenceReport> GatherEvidence(RecordReader& reader, const EvidenceRequest& request);

}  // namespace zl
