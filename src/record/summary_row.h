// A row of the summary table as an IntervalSummary: its figures, the columns after series,
// length_ms and start, in one order for every statement that writes or reads them. The jitter
// and the bursts are one column of packed numbers (a chart reads ten thousand summaries, and
// every column more is read for each of them), made and read here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "record/interval_summary.h"
#include "record/sqlite_handle.h"

namespace zl {

// The figures' columns, kSummaryFigureCount of them: count, lost, the round trips, and the
// jitter and bursts packed.
extern const char kSummaryFigureColumns[];
// The same for a record before version 3, which kept no jitter or bursts (read as unknown).
extern const char kSummaryFigureColumnsBeforeV3[];
inline constexpr int kSummaryFigureCount = 10;

// The jitter and bursts of a summary of count probes as the figures column holds them: eight
// unsigned LEB128 numbers (the jitter's sum and pairs, its first and last round trip plus one,
// 0 for a lost probe, the runs lost at the start and the end, the longest run, the bursts).
std::string PackSummaryFigures(const Jitter& jitter, const LossBursts& bursts);
// Reads them back for a summary of count probes; false (and nothing set) for bytes that are no
// such packing (cut short, too long, a number past its range), which the caller takes as not
// known.
bool UnpackSummaryFigures(std::string_view bytes, uint64_t count, Jitter* jitter,
                          LossBursts* bursts);

// Binds s's figures to the parameters from first on.
void BindSummaryFigures(SqliteStatement& st, int first, const IntervalSummary& s);
// Reads the figures from the columns from first on into *s (its start and length untouched).
void ReadSummaryFigures(const SqliteStatement& st, int first, IntervalSummary* s);

}  // namespace zl
