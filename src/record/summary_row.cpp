#include "record/summary_row.h"

namespace zl {

const char kSummaryFigureColumns[] =
    "count, lost, min_us, p10_us, p25_us, p50_us, p75_us, p90_us, max_us, jitter_sum_us, "
    "jitter_pairs, first_us, last_us, lost_leading, lost_trailing, lost_longest, bursts";
const char kSummaryFigureColumnsBeforeV3[] =
    "count, lost, min_us, p10_us, p25_us, p50_us, p75_us, p90_us, max_us, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL";

namespace {

std::optional<int64_t> Wide(std::optional<uint32_t> v) {
  return v ? std::optional<int64_t>(*v) : std::nullopt;
}

std::optional<uint32_t> Narrow(std::optional<int64_t> v) {
  return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
}

}  // namespace

void BindSummaryFigures(SqliteStatement& st, int first, const IntervalSummary& s) {
  int i = first;
  st.Bind(i++, int64_t{s.count});
  st.Bind(i++, int64_t{s.lost});
  for (const auto& value : {s.min_us, s.p10_us, s.p25_us, s.p50_us, s.p75_us, s.p90_us, s.max_us})
    st.Bind(i++, Wide(value));
  if (s.jitter) {
    st.Bind(i++, static_cast<int64_t>(s.jitter->sum_us));
    st.Bind(i++, static_cast<int64_t>(s.jitter->pairs));
    st.Bind(i++, Wide(s.jitter->first_us));
    st.Bind(i++, Wide(s.jitter->last_us));
  } else {
    for (int k = 0; k < 4; ++k) st.BindNull(i++);
  }
  if (s.bursts) {
    st.Bind(i++, static_cast<int64_t>(s.bursts->leading));
    st.Bind(i++, static_cast<int64_t>(s.bursts->trailing));
    st.Bind(i++, static_cast<int64_t>(s.bursts->longest));
    st.Bind(i++, static_cast<int64_t>(s.bursts->bursts));
  } else {
    for (int k = 0; k < 4; ++k) st.BindNull(i++);
  }
}

void ReadSummaryFigures(const SqliteStatement& st, int first, IntervalSummary* s) {
  int i = first;
  s->count = static_cast<uint32_t>(st.Int(i++));
  s->lost = static_cast<uint32_t>(st.Int(i++));
  for (std::optional<uint32_t>* field :
       {&s->min_us, &s->p10_us, &s->p25_us, &s->p50_us, &s->p75_us, &s->p90_us, &s->max_us})
    *field = Narrow(st.OptionalInt(i++));
  // The pairs and the longest run are never NULL where the figures were kept: first_us and
  // last_us are, for a lost probe.
  s->jitter.reset();
  if (!st.IsNull(i + 1)) {
    Jitter j;
    j.sum_us = static_cast<uint64_t>(st.Int(i));
    j.pairs = static_cast<uint64_t>(st.Int(i + 1));
    j.probes = s->count;
    j.first_us = Narrow(st.OptionalInt(i + 2));
    j.last_us = Narrow(st.OptionalInt(i + 3));
    s->jitter = j;
  }
  i += 4;
  s->bursts.reset();
  if (!st.IsNull(i + 2)) {
    LossBursts b;
    b.probes = s->count;
    b.leading = static_cast<uint64_t>(st.Int(i));
    b.trailing = static_cast<uint64_t>(st.Int(i + 1));
    b.longest = static_cast<uint64_t>(st.Int(i + 2));
    b.bursts = static_cast<uint64_t>(st.Int(i + 3));
    s->bursts = b;
  }
}

}  // namespace zl
