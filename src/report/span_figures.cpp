#include "report/span_figures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ctime>

namespace zl {
namespace {

constexpr int kExactBits = 11;  // values below 2^11 in buckets of their own
constexpr uint32_t kExact = 1u << kExactBits;
constexpr uint32_t kHalf = kExact / 2;  // buckets per doubling above
// Shifts 1 (values 2048..4095) to 21 (up to 2^32 - 1).
constexpr size_t kBuckets = kExact + 21 * kHalf;

size_t BucketOf(uint32_t value) {
  if (value < kExact) return value;
  const int shift = std::bit_width(value) - kExactBits;
  return kExact + (shift - 1) * kHalf + ((value >> shift) - kHalf);
}

// The local hour that holds time_ms: its start and the offset from UTC at that time.
struct LocalHour {
  int64_t start_ms = 0, end_ms = 0;
  int utc_offset_s = 0;
};

LocalHour LocalHourOf(int64_t time_ms) {
  const time_t seconds =
      static_cast<time_t>(time_ms >= 0 ? time_ms / 1000 : (time_ms - 999) / 1000);
  tm parts{};
  localtime_r(&seconds, &parts);
  const int64_t offset = parts.tm_gmtoff;
  const int64_t local_ms = time_ms + offset * 1000;
  const int64_t hour_ms = 3'600'000;
  const int64_t local_start =
      local_ms >= 0 ? local_ms / hour_ms * hour_ms : (local_ms - hour_ms + 1) / hour_ms * hour_ms;
  LocalHour hour;
  hour.start_ms = local_start - offset * 1000;
  hour.end_ms = hour.start_ms + hour_ms;
  hour.utc_offset_s = static_cast<int>(offset);
  return hour;
}

// Adds to the span and to the hour under way, closing that hour when time moves past it.
class FiguresBuilder {
 public:
  void AddSample(const RangeSample& sample) {
    Enter(sample.time_ms);
    Row& row = RowOf(sample.series);
    row.jitter.Add(sample.rtt_us);
    row.bursts.Add(!sample.rtt_us);
    span_.sent++;
    hour_.sent++;
    if (!sample.rtt_us) {
      span_.lost++;
      hour_.lost++;
      return;
    }
    hour_has_probes_ = true;
    hour_histogram_.Add(*sample.rtt_us);  // the span's takes the hour's as the hour closes
    Extremes(*sample.rtt_us, *sample.rtt_us);
  }

  void AddSummary(const IntervalSummary& summary, int series) {
    Enter(summary.start_ms);
    Row& row = RowOf(series);
    if (summary.jitter && summary.bursts) {
      row.jitter.Merge(*summary.jitter);
      row.bursts.Merge(*summary.bursts);
    } else {
      figures_known_ = false;
    }
    span_.sent += summary.count;
    hour_.sent += summary.count;
    span_.lost += summary.lost;
    hour_.lost += summary.lost;
    hour_has_summaries_ = true;
    span_.estimated = true;
    AddSummaryRoundTrips(summary, &hour_histogram_);
    if (summary.min_us && summary.max_us) Extremes(*summary.min_us, *summary.max_us);
  }

  SpanFigures Finish() {
    CloseHour();
    span_.median_us = span_histogram_.Percentile(50);
    if (figures_known_) {
      // The rows side by side: their pairs and runs together, no seam between two rows.
      Jitter jitter;
      LossBursts bursts;
      for (const Row& row : rows_) {
        jitter.sum_us += row.jitter.sum_us;
        jitter.pairs += row.jitter.pairs;
        jitter.probes += row.jitter.probes;
        bursts.probes += row.bursts.probes;
        bursts.bursts += row.bursts.bursts;
        bursts.longest = std::max(bursts.longest, row.bursts.longest);
      }
      span_.jitter = jitter;
      span_.bursts = bursts;
    }
    return std::move(span_);
  }

 private:
  void Enter(int64_t time_ms) {
    if (open_ && time_ms >= hour_.start_ms && time_ms < hour_end_ms_) return;
    CloseHour();
    const LocalHour hour = LocalHourOf(time_ms);
    hour_ = HourFigures{};
    hour_.start_ms = hour.start_ms;
    hour_.utc_offset_s = hour.utc_offset_s;
    hour_end_ms_ = hour.end_ms;
    open_ = true;
  }

  void CloseHour() {
    if (!open_) return;
    open_ = false;
    hour_.median_us = hour_histogram_.Percentile(50);
    hour_.p95_us = hour_histogram_.Percentile(95);
    hour_.estimated = hour_has_summaries_ && !hour_has_probes_;
    span_histogram_.Add(hour_histogram_);
    hour_histogram_.Clear();
    hour_has_probes_ = hour_has_summaries_ = false;
    // Rows come in time order, so an hour ends for good; but a clock set back can bring one
    // again: it then shows as the row it is, after the others.
    span_.hours.push_back(hour_);
  }

  void Extremes(uint32_t low, uint32_t high) {
    if (!span_.best_us || low < *span_.best_us) span_.best_us = low;
    if (!span_.worst_us || high > *span_.worst_us) span_.worst_us = high;
  }

  // Each series in time order: its jitter and bursts follow its probes one after the other.
  struct Row {
    Jitter jitter;
    LossBursts bursts;
  };
  // By the series' index in the range (a few, numbered from 0).
  Row& RowOf(int series) {
    const auto index = static_cast<size_t>(series);
    if (index >= rows_.size()) rows_.resize(index + 1);
    return rows_[index];
  }
  std::vector<Row> rows_;
  bool figures_known_ = true;
  SpanFigures span_;
  RoundTripHistogram span_histogram_, hour_histogram_;
  HourFigures hour_;
  int64_t hour_end_ms_ = 0;
  bool open_ = false;
  bool hour_has_probes_ = false, hour_has_summaries_ = false;
};

}  // namespace

void RoundTripHistogram::Add(uint32_t rtt_us, uint64_t count) {
  if (count == 0) return;
  if (counts_.empty()) {
    counts_.assign(kBuckets, 0);
    lowest_.assign(kBuckets, UINT32_MAX);
  }
  const size_t bucket = BucketOf(rtt_us);
  counts_[bucket] += count;
  lowest_[bucket] = std::min(lowest_[bucket], rtt_us);
  low_ = std::min(low_, bucket);
  high_ = std::max(high_, bucket);
  total_ += count;
}

void RoundTripHistogram::Add(const RoundTripHistogram& other) {
  if (other.total_ == 0) return;
  if (counts_.empty()) {
    counts_.assign(kBuckets, 0);
    lowest_.assign(kBuckets, UINT32_MAX);
  }
  for (size_t bucket = other.low_; bucket <= other.high_; ++bucket) {
    counts_[bucket] += other.counts_[bucket];
    lowest_[bucket] = std::min(lowest_[bucket], other.lowest_[bucket]);
  }
  low_ = std::min(low_, other.low_);
  high_ = std::max(high_, other.high_);
  total_ += other.total_;
}

std::optional<uint32_t> RoundTripHistogram::Percentile(int p) const {
  if (total_ == 0) return std::nullopt;
  // Nearest rank: the ceil(p * n / 100)-th smallest.
  const uint64_t rank = std::max<uint64_t>(1, (static_cast<uint64_t>(p) * total_ + 99) / 100);
  uint64_t seen = 0;
  for (size_t bucket = low_; bucket <= high_; ++bucket) {
    seen += counts_[bucket];
    if (seen >= rank) return lowest_[bucket];
  }
  return lowest_[high_];
}

void RoundTripHistogram::Clear() {
  if (total_ != 0) {
    std::fill(counts_.begin() + low_, counts_.begin() + high_ + 1, 0);
    std::fill(lowest_.begin() + low_, lowest_.begin() + high_ + 1, UINT32_MAX);
  }
  low_ = SIZE_MAX;
  high_ = 0;
  total_ = 0;
}

void AddSummaryRoundTrips(const IntervalSummary& summary, RoundTripHistogram* histogram) {
  if (summary.lost >= summary.count || !summary.min_us || !summary.max_us) return;
  const uint64_t replies = summary.count - summary.lost;
  if (replies == 1) {
    histogram->Add(*summary.min_us);
    return;
  }
  histogram->Add(*summary.min_us);
  histogram->Add(*summary.max_us);
  // The ranks between, 2 to replies - 1, each to the percentile nearest it: p10 up to 17.5 %,
  // p25 up to 37.5 %, p50 up to 62.5 %, p75 up to 82.5 %, p90 beyond.
  const std::optional<uint32_t> values[] = {summary.p10_us, summary.p25_us, summary.p50_us,
                                            summary.p75_us, summary.p90_us};
  const double cuts[] = {0.175, 0.375, 0.625, 0.825};
  const uint64_t inner = replies - 2;
  auto below = [&](double cut) {  // inner ranks k with k < cut * replies
    const double limit = std::ceil(cut * static_cast<double>(replies)) - 2;
    return static_cast<uint64_t>(std::clamp(limit, 0.0, static_cast<double>(inner)));
  };
  uint64_t taken = 0;
  for (int band = 0; band < 5; ++band) {
    const uint64_t upto = band < 4 ? below(cuts[band]) : inner;
    const uint64_t value_count = upto - std::min(upto, taken);
    taken = std::max(taken, upto);
    if (values[band]) histogram->Add(*values[band], value_count);
  }
}

std::optional<uint32_t> SpanFigures::JitterUs() const {
  return jitter ? jitter->RoundedMeanUs() : std::nullopt;
}

std::optional<SpanFigures> ComputeSpanFigures(RangeStream& range,
                                              const std::vector<bool>* counted) {
  const auto counts = [counted](int series) {
    const auto index = static_cast<size_t>(series);
    return counted == nullptr || (index < counted->size() && (*counted)[index]);
  };
  if (!range.StartSamples() || !range.StartSummaries()) return std::nullopt;
  FiguresBuilder builder;
  RangeSample sample;
  RangeSummary summary;
  StreamStep sample_step = range.NextSample(&sample);
  StreamStep summary_step = range.NextSummary(&summary);
  // Both in time order: merged, every hour's rows come together.
  while (sample_step == StreamStep::kRow || summary_step == StreamStep::kRow) {
    if (sample_step == StreamStep::kRow &&
        (summary_step != StreamStep::kRow || sample.time_ms < summary.summary.start_ms)) {
      if (counts(sample.series)) builder.AddSample(sample);
      sample_step = range.NextSample(&sample);
    } else {
      if (counts(summary.series)) builder.AddSummary(summary.summary, summary.series);
      summary_step = range.NextSummary(&summary);
    }
  }
  if (sample_step == StreamStep::kFailed || summary_step == StreamStep::kFailed)
    return std::nullopt;
  return builder.Finish();
}

}  // namespace zl
