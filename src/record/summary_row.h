// A row of the summary table as an IntervalSummary: its figures, the columns after series,
// length_ms and start, in one order for every statement that writes or reads them.
#pragma once

#include <cstdint>

#include "record/interval_summary.h"
#include "record/sqlite_handle.h"

namespace zl {

// The figures' columns, kSummaryFigureCount of them: count, lost, the round trips, the jitter
// and the bursts.
extern const char kSummaryFigureColumns[];
// The same for a record before version 3, which kept no jitter or bursts (read as unknown).
extern const char kSummaryFigureColumnsBeforeV3[];
inline constexpr int kSummaryFigureCount = 17;

// Binds s's figures to the parameters from first on.
void BindSummaryFigures(SqliteStatement& st, int first, const IntervalSummary& s);
// Reads the figures from the columns from first on into *s (its start and length untouched).
void ReadSummaryFigures(const SqliteStatement& st, int first, IntervalSummary* s);

}  // namespace zl
