/*
 * Moves the figures of an IntervalSummary to and from consecutive columns of a SQL row. Counts and
 * percentiles have a column each, while jitter and loss bursts share one blob of eight
 * variable-length numbers. Binding and reading must both follow the order of
 * kSummaryFigureColumns, starting at the index the caller gives. A blob that is NULL or does not
 * unpack leaves jitter and bursts empty and the other figures usable.
 */
#include "record/summary_row.h"

#include <climits>
#include <cstdint>

namespace zl {

const char kSummaryFigureColumns[] =
    "count, lost, min_us, p10_us, p25_us, p50_us, p75_us, p90_us, max_us, figures";
// NULL holds the place of the figures, so the same reading code works at the same positions and
// finds no blob.
const char kSummaryFigureColumnsBeforeV3[] =
    "count, lost, min_us, p10_us, p25_us, p50_us, p75_us, p90_us, max_us, NULL";

namespace {

std::optional<int64_t> Wide(std::optional<uint32_t> v) {
  return v ? std::optional<int64_t>(*v) : std::nullopt;
}

std::optional<uint32_t> Narrow(std::optional<int64_t> v) {
  return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
}

// Seven bits go into each byte, lowest first, with the high bit set while more follow: 300 becomes
// AC 02 in hex. Zero still takes one byte.
void PutNumber(uint64_t value, std::string* out) {
  do {
    const auto low = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
    out->push_back(static_cast<char>(value != 0 ? low | 0x80 : low));
  } while (value != 0);
}

// One number from bytes at *at, at most 64 bits; false when cut short or too long.
bool TakeNumber(std::string_view bytes, size_t* at, uint64_t* value) {
  *value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (*at >= bytes.size()) return false;
    const auto byte = static_cast<unsigned char>(bytes[(*at)++]);
    const uint64_t bits = byte & 0x7F;
    // Nine bytes carry 63 bits, so the tenth has room for a single bit; anything larger would
    // overflow.
    if (shift == 63 && bits > 1) return false;
    *value |= bits << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace

// The order of the values is the stored format and must match UnpackSummaryFigures. An absent
// first or last time is 0 and a present one is stored plus one, so a time of 0 becomes 1. The
// probe count is left out, as the count column supplies it.
std::string PackSummaryFigures(const Jitter& jitter, const LossBursts& bursts) {
  std::string out;
  for (uint64_t value :
       {jitter.sum_us, jitter.pairs, jitter.first_us ? uint64_t{*jitter.first_us} + 1 : 0,
        jitter.last_us ? uint64_t{*jitter.last_us} + 1 : 0, bursts.leading, bursts.trailing,
        bursts.longest, bursts.bursts})
    PutNumber(value, &out);
  return out;
}

bool UnpackSummaryFigures(std::string_view bytes, uint64_t count, Jitter* jitter,
                          LossBursts* bursts) {
  uint64_t v[8];
  size_t at = 0;
  for (uint64_t& value : v)
    if (!TakeNumber(bytes, &at, &value)) return false;
  // Bytes left over after the eighth number make the whole blob invalid.
  if (at != bytes.size()) return false;
  constexpr uint64_t kMaxRtt = uint64_t{UINT32_MAX} + 1;
  if (v[2] > kMaxRtt || v[3] > kMaxRtt) return false;
  // Filled in locals first, so the caller's objects stay untouched when unpacking fails.
  Jitter j;
  j.sum_us = v[0];
  j.pairs = v[1];
  j.probes = count;
  if (v[2] != 0) j.first_us = static_cast<uint32_t>(v[2] - 1);
  if (v[3] != 0) j.last_us = static_cast<uint32_t>(v[3] - 1);
  LossBursts b;
  b.probes = count;
  b.leading = v[4];
  b.trailing = v[5];
  b.longest = v[6];
  b.bursts = v[7];
  *jitter = j;
  *bursts = b;
  return true;
}

void BindSummaryFigures(SqliteStatement& st, int first, const IntervalSummary& s) {
  int i = first;
  st.Bind(i++, int64_t{s.count});
  st.Bind(i++, int64_t{s.lost});
  for (const auto& value : {s.min_us, s.p10_us, s.p25_us, s.p50_us, s.p75_us, s.p90_us, s.max_us})
    st.Bind(i++, Wide(value));
  // The blob needs both parts; when either is absent, neither is stored.
  if (s.jitter && s.bursts)
    st.BindBlob(i, PackSummaryFigures(*s.jitter, *s.bursts));
  else
    st.BindNull(i);
}

void ReadSummaryFigures(const SqliteStatement& st, int first, IntervalSummary* s) {
  int i = first;
  s->count = static_cast<uint32_t>(st.Int(i++));
  s->lost = static_cast<uint32_t>(st.Int(i++));
  for (std::optional<uint32_t>* field :
       {&s->min_us, &s->p10_us, &s->p25_us, &s->p50_us, &s->p75_us, &s->p90_us, &s->max_us})
    *field = Narrow(st.OptionalInt(i++));
  // Clears what an earlier row may have left in a reused summary.
  s->jitter.reset();
  s->bursts.reset();
  if (st.IsNull(i)) return;
  Jitter jitter;
  LossBursts bursts;
  if (UnpackSummaryFigures(st.BytesView(i), s->count, &jitter, &bursts)) {
    s->jitter = jitter;
    s->bursts = bursts;
  }
}

}  // namespace zl
