// What the record's tests share: a scratch folder, samples made in one line, a look at the
// file's tables beside the reader's, and a count of the summaries the file is given.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "record/interval_summary.h"
#include "record/record_store.h"
#include "record/record_tiers.h"
#include "record/record_types.h"
#include "record/sqlite_handle.h"
#include "record/summary_row.h"

namespace zl::test {

// A folder of its own under the temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string name = (std::filesystem::temp_directory_path() / "zl-record-XXXXXX").string();
    path_ = mkdtemp(name.data()) ? name : std::string();
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline RecordSample Sample(int64_t time_ms, std::string host, std::optional<uint32_t> rtt_us,
                           int hop = 0, std::string address = "192.0.2.1") {
  RecordSample s;
  s.time_ms = time_ms;
  s.host = std::move(host);
  s.address = std::move(address);
  s.hop = hop;
  s.rtt_us = rtt_us;
  s.status = rtt_us ? 0 : 11010;
  return s;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// The first column of the first row of sql on the file, read on a connection of the test's own.
inline std::optional<int64_t> QueryFile(const std::string& path, const char* sql) {
  SqliteConnection db;
  if (db.Open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) return std::nullopt;
  return db.QueryInt(sql);
}

inline std::optional<std::string> IntegrityCheck(const std::string& path) {
  SqliteConnection db;
  if (db.Open(path, SQLITE_OPEN_READWRITE) != SQLITE_OK) return std::nullopt;
  return db.QueryText("PRAGMA integrity_check");
}

// Every summary the file is given, counted by a trigger of the test's own on the file: the
// store's own statements leave no other trace of how often an interval was summarized.
inline void CountSummaryWrites(const std::string& path) {
  SqliteConnection db;
  ASSERT_EQ(db.Open(path, SQLITE_OPEN_READWRITE), SQLITE_OK);
  ASSERT_EQ(
      db.Exec("CREATE TABLE summary_writes(series, length_ms, start);"
              "CREATE TRIGGER count_summary_writes AFTER INSERT ON summary BEGIN "
              "INSERT INTO summary_writes VALUES(new.series, new.length_ms, new.start); END;"),
      SQLITE_OK);
}

inline std::optional<IntervalSummary> StoredSummary(const std::string& path,
                                                    const std::string& host, int64_t length_ms,
                                                    int64_t start) {
  SqliteConnection db;
  if (db.Open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) return std::nullopt;
  SqliteStatement st(db.get(), std::string("SELECT ") + kSummaryFigureColumns +
                                   " FROM summary JOIN series ON series.id=summary.series "
                                   "WHERE series.host=? AND length_ms=? AND start=?");
  st.BindBlob(1, host);
  st.Bind(2, length_ms);
  st.Bind(3, start);
  if (st.Step() != SQLITE_ROW) return std::nullopt;
  IntervalSummary s;
  s.start_ms = start;
  s.length_ms = length_ms;
  ReadSummaryFigures(st, 0, &s);
  return s;
}

// Probes of hosts over the first minutes from from_ms (a quarter hour's start), in a shuffled
// order; probes gets each host's minute's round trips.
inline std::vector<RecordEvent> LateProbes(
    int64_t from_ms, const std::vector<std::string>& hosts, int minutes, int per_minute,
    std::map<std::pair<std::string, int>, std::vector<std::optional<uint32_t>>>* probes) {
  std::vector<RecordEvent> events;
  for (const std::string& host : hosts) {
    for (int m = 0; m < minutes; ++m) {
      for (int i = 0; i < per_minute; ++i) {
        const int n = m * per_minute + i;
        const std::optional<uint32_t> rtt =
            n % 7 == 3 ? std::nullopt : std::optional<uint32_t>(1000 + (n * 7919) % 5000);
        events.push_back(Sample(from_ms + m * kMinuteMs + i * (kMinuteMs / per_minute), host, rtt));
        (*probes)[{host, m}].push_back(rtt);
      }
    }
  }
  std::mt19937 order(28);
  std::shuffle(events.begin(), events.end(), order);
  return events;
}

// Every minute and the quarter of each host summarized exactly once, from all of its probes.
inline void ExpectEachSummarizedOnceFromAll(
    const std::string& path, int64_t from_ms, const std::vector<std::string>& hosts, int minutes,
    std::map<std::pair<std::string, int>, std::vector<std::optional<uint32_t>>>& probes) {
  EXPECT_EQ(QueryFile(path, "SELECT count(*) FROM summary_writes"),
            static_cast<int64_t>(hosts.size()) * (minutes + 1));
  EXPECT_EQ(QueryFile(path,
                      "SELECT max(n) FROM (SELECT count(*) AS n FROM summary_writes "
                      "GROUP BY series, length_ms, start)"),
            1);
  for (const std::string& host : hosts) {
    std::vector<std::optional<uint32_t>> quarter;
    for (int m = 0; m < minutes; ++m) {
      const auto& minute = probes[{host, m}];
      quarter.insert(quarter.end(), minute.begin(), minute.end());
      const int64_t start = from_ms + m * kMinuteMs;
      EXPECT_EQ(StoredSummary(path, host, kMinuteMs, start),
                SummarizeInterval(start, kMinuteMs, minute))
          << host << " minute " << m;
    }
    EXPECT_EQ(StoredSummary(path, host, 15 * kMinuteMs, from_ms),
              SummarizeInterval(from_ms, 15 * kMinuteMs, quarter))
        << host;
  }
}

}  // namespace zl::test
