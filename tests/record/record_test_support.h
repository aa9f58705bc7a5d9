// What the record's tests share: a scratch folder, samples made in one line, and a look at the
// file's tables beside the reader's.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "record/record_types.h"
#include "record/sqlite_handle.h"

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
  struct stat st{};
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

}  // namespace zl::test
