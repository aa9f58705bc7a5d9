// How long the record keeps what, and how large it may grow. Raw samples are for the recent
// past; beyond it the record keeps per-interval summaries, coarser the older they are:
//
//   raw samples            48 hours   every probe, as measured
//   1-minute summaries      7 days    a week at full chart resolution
//   15-minute summaries     the retention (1 to 365 days, 30 by default)
//
// Every tier ends at the retention too. Whatever the probe rate, the database file stays under
// the size cap: past its high-water mark the oldest raw samples go first (then the oldest
// summaries), so a fast poll shortens the raw tier rather than growing the file. Summaries are
// written as each interval ends, for all of the time, so a chart of a long range reads them
// alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zl {

inline constexpr int64_t kMinuteMs = 60'000;
inline constexpr int64_t kHourMs = 60 * kMinuteMs;
inline constexpr int64_t kDayMs = 24 * kHourMs;

inline constexpr int64_t kRawKeepMs = 48 * kHourMs;

struct SummaryTier {
  int64_t length_ms;  // the interval
  int64_t keep_ms;    // how long it is kept (before the retention cuts it shorter)
};
// Finest first.
inline constexpr std::array<SummaryTier, 2> kSummaryTiers = {{
    {kMinuteMs, 7 * kDayMs},
    {15 * kMinuteMs, 365 * kDayMs},
}};

inline constexpr int kMinKeepDays = 1;
inline constexpr int kMaxKeepDays = 365;
inline constexpr int kDefaultKeepDays = 30;

inline constexpr int64_t kDefaultSizeCapBytes = 256LL << 20;
// Below this a cap leaves no room for a batch and the write-ahead log beside the data.
inline constexpr int64_t kMinSizeCapBytes = 8LL << 20;
// The most events one transaction writes: the cap keeps room for one such batch.
inline constexpr size_t kMaxBatchEvents = 8192;

// The start of the interval of length_ms that holds time_ms (times before 1970 included).
inline int64_t IntervalStart(int64_t time_ms, int64_t length_ms) {
  const int64_t r = time_ms % length_ms;
  return time_ms - (r < 0 ? r + length_ms : r);
}

}  // namespace zl
