#include "record/record_schema.h"

#include "record/record_failure.h"

namespace zl {

const char kRecordSchemaSql[] = R"sql(
CREATE TABLE series(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  host BLOB NOT NULL,
  address BLOB NOT NULL,
  hop INTEGER NOT NULL,
  run INTEGER NOT NULL DEFAULT 0,
  entry BLOB NOT NULL DEFAULT x'',
  target BLOB NOT NULL DEFAULT x'',
  kind INTEGER NOT NULL DEFAULT 0,
  UNIQUE(run, kind, entry, target, host, address, hop));
CREATE TABLE sample(
  series INTEGER NOT NULL,
  t INTEGER NOT NULL,
  n INTEGER NOT NULL,
  rtt_us INTEGER,
  status INTEGER NOT NULL,
  PRIMARY KEY(series, t, n)) WITHOUT ROWID;
CREATE TABLE summary(
  series INTEGER NOT NULL,
  length_ms INTEGER NOT NULL,
  start INTEGER NOT NULL,
  count INTEGER NOT NULL,
  lost INTEGER NOT NULL,
  min_us INTEGER, p10_us INTEGER, p25_us INTEGER, p50_us INTEGER, p75_us INTEGER,
  p90_us INTEGER, max_us INTEGER,
  jitter_sum_us INTEGER, jitter_pairs INTEGER, first_us INTEGER, last_us INTEGER,
  lost_leading INTEGER, lost_trailing INTEGER, lost_longest INTEGER, bursts INTEGER,
  PRIMARY KEY(series, length_ms, start)) WITHOUT ROWID;
CREATE TABLE span(
  id INTEGER PRIMARY KEY,
  start INTEGER NOT NULL,
  end INTEGER NOT NULL,
  kind INTEGER NOT NULL DEFAULT 0,
  entry BLOB NOT NULL DEFAULT x'',
  target BLOB NOT NULL DEFAULT x'',
  machine BLOB NOT NULL DEFAULT x'',
  local_address BLOB NOT NULL DEFAULT x'');
CREATE TABLE link_test(
  id INTEGER PRIMARY KEY,
  t INTEGER NOT NULL,
  host BLOB NOT NULL,
  address BLOB NOT NULL,
  rating INTEGER NOT NULL,
  report BLOB);
CREATE TABLE route_change(
  id INTEGER PRIMARY KEY,
  t INTEGER NOT NULL,
  entry BLOB NOT NULL,
  target BLOB NOT NULL,
  hop INTEGER NOT NULL,
  old_address BLOB NOT NULL,
  new_address BLOB NOT NULL);
CREATE INDEX route_change_by_target ON route_change(target, t);
)sql";

namespace {

// Version 1 to 2: a series belongs to the run of one process and keeps what its list was
// probed for. The unique key changes, which SQLite changes only by making the table again; the
// ids stay, and so does the counter that keeps them from being used again.
const char kSeriesV1ToV2Sql[] = R"sql(
ALTER TABLE series RENAME TO series_v1;
CREATE TABLE series(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  host BLOB NOT NULL,
  address BLOB NOT NULL,
  hop INTEGER NOT NULL,
  run INTEGER NOT NULL DEFAULT 0,
  entry BLOB NOT NULL DEFAULT x'',
  target BLOB NOT NULL DEFAULT x'',
  UNIQUE(run, entry, target, host, address, hop));
INSERT INTO series(id, host, address, hop) SELECT id, host, address, hop FROM series_v1;
DELETE FROM sqlite_sequence WHERE name='series';
INSERT INTO sqlite_sequence(name, seq)
  SELECT 'series', seq FROM sqlite_sequence WHERE name='series_v1';
DROP TABLE series_v1;
)sql";

// Version 2 to 3: a series has a kind (polled, or the route watch's) in its unique key, so the
// table is made again as above. The samples move into a table clustered by series and time,
// which holds a sample in about half the bytes of a table and its index; n tells apart the
// probes of one series in the same millisecond. Summaries gain jitter and loss bursts (NULL
// where a summary was made before they were kept), spans what ran and where from, and route
// changes are kept.
const char kV2ToV3Sql[] = R"sql(
ALTER TABLE series RENAME TO series_v2;
CREATE TABLE series(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  host BLOB NOT NULL,
  address BLOB NOT NULL,
  hop INTEGER NOT NULL,
  run INTEGER NOT NULL DEFAULT 0,
  entry BLOB NOT NULL DEFAULT x'',
  target BLOB NOT NULL DEFAULT x'',
  kind INTEGER NOT NULL DEFAULT 0,
  UNIQUE(run, kind, entry, target, host, address, hop));
INSERT INTO series(id, host, address, hop, run, entry, target)
  SELECT id, host, address, hop, run, entry, target FROM series_v2;
DELETE FROM sqlite_sequence WHERE name='series';
INSERT INTO sqlite_sequence(name, seq)
  SELECT 'series', seq FROM sqlite_sequence WHERE name='series_v2';
DROP TABLE series_v2;
ALTER TABLE sample RENAME TO sample_v2;
CREATE TABLE sample(
  series INTEGER NOT NULL,
  t INTEGER NOT NULL,
  n INTEGER NOT NULL,
  rtt_us INTEGER,
  status INTEGER NOT NULL,
  PRIMARY KEY(series, t, n)) WITHOUT ROWID;
INSERT INTO sample(series, t, n, rtt_us, status)
  SELECT series, t, row_number() OVER (PARTITION BY series, t ORDER BY id) - 1, rtt_us, status
  FROM sample_v2 ORDER BY series, t, id;
DROP TABLE sample_v2;
ALTER TABLE summary ADD COLUMN jitter_sum_us INTEGER;
ALTER TABLE summary ADD COLUMN jitter_pairs INTEGER;
ALTER TABLE summary ADD COLUMN first_us INTEGER;
ALTER TABLE summary ADD COLUMN last_us INTEGER;
ALTER TABLE summary ADD COLUMN lost_leading INTEGER;
ALTER TABLE summary ADD COLUMN lost_trailing INTEGER;
ALTER TABLE summary ADD COLUMN lost_longest INTEGER;
ALTER TABLE summary ADD COLUMN bursts INTEGER;
ALTER TABLE span ADD COLUMN kind INTEGER NOT NULL DEFAULT 0;
ALTER TABLE span ADD COLUMN entry BLOB NOT NULL DEFAULT x'';
ALTER TABLE span ADD COLUMN target BLOB NOT NULL DEFAULT x'';
ALTER TABLE span ADD COLUMN machine BLOB NOT NULL DEFAULT x'';
ALTER TABLE span ADD COLUMN local_address BLOB NOT NULL DEFAULT x'';
CREATE TABLE route_change(
  id INTEGER PRIMARY KEY,
  t INTEGER NOT NULL,
  entry BLOB NOT NULL,
  target BLOB NOT NULL,
  hop INTEGER NOT NULL,
  old_address BLOB NOT NULL,
  new_address BLOB NOT NULL);
CREATE INDEX route_change_by_target ON route_change(target, t);
)sql";

}  // namespace

int UpgradeRecordSchema(SqliteConnection& db, int64_t from_version) {
  if (from_version < 1 || from_version >= kRecordSchemaVersion) return SQLITE_MISUSE;
  int rc = db.Exec("BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return rc;
  // Asked again inside the transaction: another process may have upgraded it meanwhile.
  const auto version = db.QueryInt("PRAGMA user_version");
  if (!version) {
    rc = sqlite3_extended_errcode(db.get());
  } else {
    // Step by step: 1 to 2, then 2 to 3.
    if (*version == 1) rc = db.Exec(kSeriesV1ToV2Sql);
    if (rc == SQLITE_OK && *version <= 2) rc = db.Exec(kV2ToV3Sql);
    if (rc == SQLITE_OK && *version < kRecordSchemaVersion)
      rc = db.Exec(("PRAGMA user_version=" + std::to_string(kRecordSchemaVersion)).c_str());
  }
  if (rc == SQLITE_OK) rc = db.Exec("COMMIT");
  if (rc != SQLITE_OK) db.Exec("ROLLBACK");
  return rc;
}

RecordFileKind ClassifyRecordFile(SqliteConnection& db, bool check_pages) {
  // The first read of the file: a file that is no database fails here.
  SqliteStatement tables(db.get(), "SELECT count(*) FROM sqlite_schema");
  if (!tables.ok()) {
    return IsDamagedCode(sqlite3_extended_errcode(db.get())) ? RecordFileKind::kDamaged
                                                             : RecordFileKind::kUnreadable;
  }
  const int step = tables.Step();
  if (step != SQLITE_ROW) {
    return IsDamagedCode(step) ? RecordFileKind::kDamaged : RecordFileKind::kUnreadable;
  }
  const int64_t table_count = tables.Int(0);
  const auto application = db.QueryInt("PRAGMA application_id");
  const auto version = db.QueryInt("PRAGMA user_version");
  if (!application || !version) return RecordFileKind::kUnreadable;
  if (table_count == 0 && *application == 0 && *version == 0) return RecordFileKind::kEmpty;
  if (*application != kRecordApplicationId) return RecordFileKind::kForeign;
  if (*version > kRecordSchemaVersion) return RecordFileKind::kNewer;
  if (*version < 1) return RecordFileKind::kDamaged;
  if (check_pages) {
    const auto check = db.QueryText("PRAGMA quick_check");
    if (!check) {
      return IsDamagedCode(sqlite3_extended_errcode(db.get())) ? RecordFileKind::kDamaged
                                                               : RecordFileKind::kUnreadable;
    }
    if (*check != "ok") return RecordFileKind::kDamaged;
  }
  return *version == kRecordSchemaVersion ? RecordFileKind::kRecord : RecordFileKind::kOlder;
}

std::string SqliteFileUri(const std::string& path, const std::string& query) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  if (!query.empty()) uri += "?" + query;
  return uri;
}

}  // namespace zl
