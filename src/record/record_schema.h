// The record's tables, and how a database file is recognised as a record of this version.
//
//   series(id, host, address, hop, run, entry, target)
//                                           one row per polled row's host, address and hop, as
//                                           one process recorded it (run: a number of that
//                                           process's own; 0 for the rows of version 1), with
//                                           the drop-down's entry and the host the list was
//                                           probed for (empty when not known); an id is never
//                                           used again (another process may still hold it for
//                                           the series it was)
//   sample(id, series, t, rtt_us, status)   raw probes; rtt_us NULL when lost; id grows with t.
//                                           Its index on (series, t) holds the outcome too, so
//                                           ranges and summaries read the index alone.
//   summary(series, length_ms, start, count, lost, min_us .. max_us)   per-interval summaries
//   span(id, start, end)                    when polling ran: the end moves on with each commit
//   link_test(id, t, host, address, rating, report)
//
// Times are milliseconds since 1970 (UTC); host names, addresses and reports are blobs.
#pragma once

#include <cstdint>
#include <string>

#include "record/sqlite_handle.h"

namespace zl {

// PRAGMA user_version of the tables below. A file of a higher version is a newer program's.
// Version 1 had no run, entry or target; UpgradeRecordSchema makes such a file version 2.
inline constexpr int64_t kRecordSchemaVersion = 2;
// PRAGMA application_id: "ZLRC".
inline constexpr int64_t kRecordApplicationId = 0x5A4C5243;

extern const char kRecordSchemaSql[];

// What a database file turned out to be.
enum class RecordFileKind {
  kEmpty,      // a new or empty database: the tables are to be made
  kRecord,     // a record of this version
  kOlder,      // a record of an older version, which UpgradeRecordSchema upgrades
  kNewer,      // a record of a newer version
  kForeign,    // a database of something else
  kDamaged,    // no database, or a damaged one
  kUnreadable  // could not be read (locked, an I/O error): nothing is known
};

// Reads the file's identity through db. With check_pages, every page is checked as well
// (PRAGMA quick_check), which reads the whole file.
RecordFileKind ClassifyRecordFile(SqliteConnection& db, bool check_pages);

// Upgrades a record of an older version to this one, in place and in one transaction (nothing
// changes when it fails). An SQLite result code.
int UpgradeRecordSchema(SqliteConnection& db, int64_t from_version);

// An SQLite URI for a file path ("file:" and the path, percent-encoded) with its query.
std::string SqliteFileUri(const std::string& path, const std::string& query);

}  // namespace zl
