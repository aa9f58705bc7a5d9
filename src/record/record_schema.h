// The record's tables, and how a database file is recognised as a record of this version.
//
//   series(id, host, address, hop, run, entry, target, kind)
//                                           one row per polled row's (or watched hop's) host,
//                                           address and hop, as one process recorded it (run: a
//                                           number of that process's own; 0 for the rows of
//                                           version 1), with the drop-down's entry and the host
//                                           the list was probed for (empty when not known) and
//                                           its SeriesKind; an id is never used again (another
//                                           process may still hold it for the series it was)
//   sample(series, t, n, rtt_us, status)    raw probes, clustered by series and time (n: 0, or
//                                           1, 2, ... for more probes of the series in the same
//                                           millisecond); rtt_us NULL when lost
//   summary(series, length_ms, start, count, lost, min_us .. max_us, jitter_sum_us,
//           jitter_pairs, first_us, last_us, lost_leading, lost_trailing, lost_longest, bursts)
//                                           per-interval summaries; the jitter and bursts
//                                           (core/jitter.h, core/loss_bursts.h) NULL in a
//                                           summary made before version 3
//   span(id, start, end, kind, entry, target, machine, local_address)
//                                           when polling (kind 0) or a route watch (1, of its
//                                           entry and target) ran, on which machine and from
//                                           which local address: the end moves on with each
//                                           commit
//   link_test(id, t, host, address, rating, report)
//   route_change(id, t, entry, target, hop, old_address, new_address)
//                                           a watched route's hop answered from a new address
//
// Times are milliseconds since 1970 (UTC); host names, addresses and reports are blobs.
#pragma once

#include <cstdint>
#include <string>

#include "record/sqlite_handle.h"

namespace zl {

// PRAGMA user_version of the tables below. A file of a higher version is a newer program's.
// Version 1 had no run, entry or target; version 2 no kinds of series, a sample table with a row
// id and an index, no jitter or bursts, no span's source and no route changes. UpgradeRecordSchema
// makes either version 3.
inline constexpr int64_t kRecordSchemaVersion = 3;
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
